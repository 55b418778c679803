// The program as shipped builds in no update signer: a registry, signed or
// not, is refused before any file is fetched, and the update log says that
// no trusted update signer is configured.
#include <gtest/gtest.h>

#include <string>

#include "core/common/result_codes.h"
#include "ctxviewer/config/update_run.h"
#include "ctxviewer/config/update_signers.h"
#include "tests/ctxviewer/config/update_fixture.h"
#include "tests/support/file_contents.h"

namespace {

class ShippedUpdateSigners : public updtest::UpdateFolders {};

TEST_F(ShippedUpdateSigners, RegistryIsRefusedForWantOfATrustedSigner) {
  size_t count = 99;
  builtInUpdateSigners(&count);
  ASSERT_EQ(count, 0u);
  const std::string registry = path("registry.xml");
  updtest::writeText(registry,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<autoupdate><files>"
                     "<bin dest=\"$APPLDATA$/bin\" mode=\"copy\"><a.bin revision=\"1\"/></bin></files>"
                     "<applications><UpdTest files=\"a.bin\"/></applications></autoupdate>\n");
  updtest::writeText(path("a.bin"), "first file");
  TCUpdationCtx context;
  EXPECT_EQ(checkForUpdates(kUpdateRunByCommand, &context, updtest::kApplication, registry.c_str()),
            vyrc::kCertificateNotFound);
  const std::string log = vytest::FileText(updates() + "/updateLog.txt");
  EXPECT_NE(log.find("не проверен: в программе не задан ни один доверенный подписчик обновлений!"), std::string::npos)
      << log;
  EXPECT_FALSE(fileExists((updates() + "/a.bin").c_str()));
  EXPECT_FALSE(fileExists((appData() + "/bin/a.bin").c_str()));
}

}  // namespace
