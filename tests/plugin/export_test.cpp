// The built plugin library is loaded the way a host loads it, and its export is found under its exact name.
#include <gtest/gtest.h>

#include "contract/host_contract.h"
#include "platform/dynamic_library.h"
#include "tests/support/test_paths.h"

namespace {

TEST(PluginExport, LoadsAndFindsInitialiseUnderItsExactName) {
  xt::platform::LoadedLibrary* plugin = xt::platform::OpenLibrary(xt::test::PluginLibraryPath());
  ASSERT_NE(plugin, nullptr) << xt::test::PluginLibraryPath();
  void* address = xt::platform::FindSymbol(plugin, XT_EXPORT_NAME);
  ASSERT_NE(address, nullptr);
  xt::platform::CloseLibrary(plugin);
}

#if defined(_WIN32)
TEST(PluginExport, WindowsNameIsCodePage936Bytes) {
  const unsigned char expected[] = {0xB3, 0xF5, 0xCA, 0xBC, 0xBB, 0xAF, 0};
  EXPECT_STREQ(XT_EXPORT_NAME, reinterpret_cast<const char*>(expected));
}
#else
TEST(PluginExport, LinuxNameIsUtf8) { EXPECT_STREQ(XT_EXPORT_NAME, "初始化"); }
#endif

}  // namespace
