// The driver manager loader: every entry point bound from the real libodbc.so.2, nothing from a
// library that is not there.
#include <gtest/gtest.h>

#include "io/sql.h"
#include "io/sql_Api.h"

namespace korb {
namespace {

int boundCount(const OdbcApi& api) {
    int n = 0;
#define KORB_COUNT_BOUND(name) n += api.name != nullptr;
    KORB_ODBC_ENTRY_POINTS(KORB_COUNT_BOUND)
#undef KORB_COUNT_BOUND
    return n;
}

TEST(OdbcLibrary, BindsEveryEntryPointOfTheDriverManager) {
    const OdbcLibrary lib;
    ASSERT_TRUE(lib.loaded()) << "libodbc.so.2 (package libodbc2) is not installed";
    EXPECT_EQ(boundCount(lib.api()), kOdbcEntryPointCount);
}

TEST(OdbcLibrary, MissingLibraryLeavesEveryEntryPointEmpty) {
    const OdbcLibrary lib("libodbc-not-there.so.9");
    EXPECT_FALSE(lib.loaded());
    EXPECT_EQ(boundCount(lib.api()), 0);
}

TEST(OdbcLibrary, ProgramLibraryIsLoadedOnceWhateverNameComesLater) {
    const OdbcLibrary& first = LoadODBC();
    EXPECT_EQ(&LoadODBC("libodbc-not-there.so.9"), &first);
    EXPECT_EQ(first.libraryName(), kOdbcLibraryName);
    EXPECT_TRUE(ODBCAvailable());
}

}  // namespace
}  // namespace korb
