// The driver manager's entry points, one function pointer each, bound by name when the library
// is opened (sql.h). The ODBC headers are needed at build time only; nothing links libodbc.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "io/sql.h"

// Indicators and lengths are 8 bytes on amd64 (unixODBC's default since 2.2.14); a driver built
// for the 4-byte legacy mode would write past our indicator buffers.
static_assert(sizeof(SQLLEN) == 8, "unixODBC headers must use 64-bit SQLLEN");

// The 60 entry points of the classic table, in their order, then SQLBindParameter, which the
// program uses to bind values as parameters.
#define KORB_ODBC_ENTRY_POINTS(X)                                                               \
    X(SQLAllocConnect) X(SQLAllocEnv) X(SQLAllocHandle) X(SQLAllocStmt) X(SQLBindCol)           \
    X(SQLBindParam) X(SQLCancel) X(SQLCloseCursor) X(SQLColAttribute) X(SQLColumns)             \
    X(SQLConnect) X(SQLCopyDesc) X(SQLDataSources) X(SQLDescribeCol) X(SQLDisconnect)           \
    X(SQLDriverConnect) X(SQLEndTran) X(SQLError) X(SQLExecDirect) X(SQLExecute)                \
    X(SQLExtendedFetch) X(SQLFetch) X(SQLFetchScroll) X(SQLFreeConnect) X(SQLFreeEnv)           \
    X(SQLFreeHandle) X(SQLFreeStmt) X(SQLGetConnectAttr) X(SQLGetConnectOption)                 \
    X(SQLGetCursorName) X(SQLGetData) X(SQLGetDescField) X(SQLGetDescRec) X(SQLGetDiagField)    \
    X(SQLGetDiagRec) X(SQLGetEnvAttr) X(SQLGetFunctions) X(SQLGetInfo) X(SQLGetStmtAttr)        \
    X(SQLGetStmtOption) X(SQLGetTypeInfo) X(SQLNumResultCols) X(SQLParamData) X(SQLPrepare)     \
    X(SQLPutData) X(SQLRowCount) X(SQLSetConnectAttr) X(SQLSetConnectOption)                    \
    X(SQLSetCursorName) X(SQLSetDescField) X(SQLSetDescRec) X(SQLSetEnvAttr) X(SQLSetParam)     \
    X(SQLSetPos) X(SQLSetStmtAttr) X(SQLSetStmtOption) X(SQLSpecialColumns) X(SQLStatistics)    \
    X(SQLTables) X(SQLTransact) X(SQLBindParameter)

namespace korb {

struct OdbcApi {
#define KORB_ODBC_MEMBER(name) decltype(&::name) name = nullptr;
    KORB_ODBC_ENTRY_POINTS(KORB_ODBC_MEMBER)
#undef KORB_ODBC_MEMBER
};

// Number of entry points in the table (60 + SQLBindParameter).
inline constexpr int kOdbcEntryPointCount = 0
#define KORB_ODBC_COUNT(name) +1
    KORB_ODBC_ENTRY_POINTS(KORB_ODBC_COUNT)
#undef KORB_ODBC_COUNT
    ;
static_assert(kOdbcEntryPointCount == 61);

}  // namespace korb
