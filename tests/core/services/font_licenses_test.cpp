/*
 * Checks that licence sources run only when licenses() is called, and that the bundled fonts are
 * registered in their listed order. The registry is static and shared by the process, so the test
 * clears it before, between and after its two halves.
 */
#include "core/services/font_licenses.h"

#include <gtest/gtest.h>

namespace velmo::services {
namespace {

TEST(FontLicensesTest, TheSourceIsLazyAndListsTheBundledLicencesInOrder) {
  FontLicenseRegistry::clear();
  int reads = 0;
  // The source refers to a local counter, so it must be cleared from the registry before this test
  // returns.
  FontLicenseRegistry::addSource([&reads] {
    ++reads;
    return readFontLicenses({{QStringLiteral("Inter"), QStringLiteral(":/velmo/fonts/OFL.txt")},
                             {QStringLiteral("Missing"), QStringLiteral(":/velmo/fonts/none.txt")},
                             {QStringLiteral("Inter again"), QStringLiteral(":/velmo/fonts/OFL.txt")}});
  });
  EXPECT_EQ(reads, 0);
  const QList<FontLicense> licenses = FontLicenseRegistry::licenses();
  EXPECT_EQ(reads, 1);
  // Three assets give two licences: the path with no file is skipped, while a repeated path is
  // kept under its second name.
  ASSERT_EQ(licenses.size(), 2);
  EXPECT_EQ(licenses[0].packageName, QStringLiteral("Inter"));
  EXPECT_TRUE(licenses[0].text.contains(QStringLiteral("SIL OPEN FONT LICENSE")));
  EXPECT_EQ(licenses[1].packageName, QStringLiteral("Inter again"));

  FontLicenseRegistry::clear();
  registerFontLicenses();
  const QList<FontLicense> bundled = FontLicenseRegistry::licenses();
  ASSERT_FALSE(bundled.isEmpty());
  EXPECT_EQ(bundled.first().packageName, QStringLiteral("Inter"));
  EXPECT_EQ(fontLicenseAssets().first().packageName, QStringLiteral("Inter"));
  EXPECT_EQ(fontLicenseAssets().last().packageName, QStringLiteral("Roboto Mono"));
  FontLicenseRegistry::clear();
}

}  // namespace
}  // namespace velmo::services
