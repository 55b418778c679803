/*
 * Holds one process-wide atomic padding, 2 until set; values are stored without a range check.
 */
#include "core/common/html_view_settings.h"

#include <atomic>

namespace {

std::atomic<int> g_cellPadding{2};

}  // namespace

int getHtmlCellPadding() { return g_cellPadding; }
void setHtmlCellPadding(int padding) { g_cellPadding = padding; }
