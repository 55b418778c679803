// Settings every HTML view of the objects shares.
#pragma once

// Cell padding of the HTML views.
int getHtmlCellPadding();
void setHtmlCellPadding(int padding);
