/*
 * Runs SQL through an ODBC driver manager reached via an OdbcLibrary's entry-point table and
 * exposes the result as typed columns. The constructor allocates the environment, Connect opens
 * the connection lazily (SQLConnect first, then SQLDriverConnect from the data source), and Open
 * allocates a statement, binds parameters and executes. describeAndBind chooses a binding and
 * buffer size for each result column and a rowset size. fetchBlock then fills the column buffers a
 * block of rows at a time, and Next steps row_ through the block. Each TODBCCol reads its value
 * from its owner's current row, and texts cross the boundary as UTF-8 while being kept as
 * Windows-1252. Catalog listings and identifier quoting use the same connection.
 */
#include "io/uBaseOdbc.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "io/sql_Api.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1252.h"

namespace korb {

namespace {

// SQL_SUCCESS_WITH_INFO counts as success everywhere in this code.
bool succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// An entry point the driver manager lacks fails like a refused call.
template <class R, class... P>
SQLRETURN call(R (*entry)(P...), std::type_identity_t<P>... args) {
    // type_identity_t keeps the arguments from taking part in deduction, so literals and null
    // pointers convert to the entry point's own parameter types.
    return entry ? entry(args...) : SQL_ERROR;
}

// Texts go to the driver manager as UTF-8 and come back from it as UTF-8.
std::string toDriver(const std::string& cp1252) { return cp1252ToUtf8(cp1252); }
// The pointer is into the string's own buffer, so it stays valid only while that string lives
// unchanged.
SQLCHAR* sqlText(std::string& s) { return reinterpret_cast<SQLCHAR*>(s.data()); }

// Bytes written into a character buffer of `capacity` bytes, given the driver's indicator (which
// may be the full length of a cut value or SQL_NO_TOTAL).
size_t textLength(const uint8_t* data, int64_t indicator, int64_t capacity) {
    // An indicator inside the capacity is the exact length. For a cut value, SQL_NO_TOTAL, or an
    // indicator equal to the capacity, the length is instead measured up to capacity - 1, because
    // the driver keeps the last byte for the terminator: with capacity 9 and indicator 20, at most
    // 8 bytes are read.
    if (capacity <= 0) return 0;
    if (indicator >= 0 && indicator < capacity) return size_t(indicator);
    return ::strnlen(reinterpret_cast<const char*>(data), size_t(capacity - 1));
}

// Rows bound per block and the memory a block may take.
constexpr int64_t kMaxRowsetSize = 1024;
// 4 MiB for a block of rows across all bound columns.
constexpr int64_t kBlockBytes = 4 << 20;
// Longest column name kept (the driver's description, in characters).
constexpr size_t kMaxColumnName = 60;

// SQL-92 reserved words and a few that common drivers reserve besides (LIMIT, OFFSET, ...): a
// table or column of such a name is quoted even when it is otherwise plain.
constexpr std::string_view kKeywords[] = {
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "ANALYSE", "ANALYZE", "AND", "ANY",
    "ARE", "ARRAY", "AS", "ASC", "ASSERTION", "AT", "AUTHORIZATION", "AUTOINCREMENT", "AVG",
    "BEGIN", "BETWEEN", "BIGINT", "BINARY", "BIT", "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY",
    "CALL", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER",
    "CHARACTER_LENGTH", "CHAR_LENGTH", "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION",
    "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE",
    "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE", "DATE", "DAY",
    "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE",
    "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DO", "DOMAIN",
    "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXCEPTION", "EXCLUSIVE", "EXEC",
    "EXECUTE", "EXISTS", "EXPLAIN", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FILTER", "FIRST",
    "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM", "FULL", "FUNCTION", "GET", "GLOB", "GLOBAL", "GO",
    "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IF", "ILIKE", "IMMEDIATE", "IN",
    "INDEX", "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT",
    "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL", "ISOLATION", "JOIN", "KEY",
    "LANGUAGE", "LAST", "LATERAL", "LEADING", "LEFT", "LEVEL", "LIKE", "LIMIT", "LOCAL",
    "LOCALTIME", "LOCALTIMESTAMP", "LOWER", "MATCH", "MAX", "MIN", "MINUTE", "MODULE", "MONTH",
    "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO", "NOT", "NOTNULL", "NULL", "NULLIF",
    "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OPTION", "OR", "ORDER",
    "OUTER", "OUTPUT", "OVER", "OVERLAPS", "PAD", "PARTIAL", "PARTITION", "PLACING", "POSITION",
    "PRAGMA", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE",
    "PUBLIC", "RAISE", "RANGE", "READ", "REAL", "RECURSIVE", "REFERENCES", "REGEXP", "RELATIVE",
    "REPLACE", "RESTRICT", "RETURNING", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROWS", "SCHEMA",
    "SCROLL", "SECOND", "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE",
    "SMALLINT", "SOME", "SPACE", "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM",
    "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE", "TO", "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM",
    "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING", "VACUUM",
    "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WINDOW", "WITH",
    "WORK", "WRITE", "YEAR", "ZONE"};

bool isKeyword(const std::string& name) {
    // The comparison ignores case because the name is upper-cased first, and the search is linear
    // over the table.
    const std::string upper = UpperCase(name);
    return std::find(std::begin(kKeywords), std::end(kKeywords), upper) != std::end(kKeywords);
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Types.

TFieldType SQLTypeToFieldType(int sqlType) {
    // Any SQL type not listed maps to ftUnknown, and such a column is then kept but left unbound
    // (Binding::None).
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR: return ftString;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR: return ftMemo;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE: return ftFloat;
        case SQL_INTEGER:
        case SQL_BIGINT: return ftInteger;
        case SQL_SMALLINT: return ftSmallint;
        case SQL_TINYINT: return ftWord;
        case SQL_BIT: return ftBoolean;
        case SQL_TYPE_DATE:
        case SQL_DATE: return ftDate;
        case SQL_TYPE_TIME:
        case SQL_TIME: return ftTime;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP: return ftDateTime;
        case SQL_BINARY: return ftBytes;
        case SQL_VARBINARY: return ftVarBytes;
        case SQL_LONGVARBINARY: return ftBlob;
        default: return ftUnknown;
    }
}

TFieldType TODBCCol::DataSetFieldType() const {
    // The narrower ODBC kinds widen to the types the data set stores: small integers become
    // integers, and dates and times become datetimes.
    switch (const TFieldType t = FieldType()) {
        case ftMemo: return ftString;  // read whole and kept as text
        case ftSmallint:
        case ftWord: return ftInteger;
        case ftDate:
        case ftTime: return ftDateTime;
        default: return t;
    }
}

int32_t TODBCCol::FieldSize() const {
    switch (FieldType()) {
        case ftString:
            // A driver reporting size 0 (unknown) gets the long text size, and a larger size is
            // capped at kMaxTextFieldSize.
            if (Size <= 0) return kLongTextFieldSize;  // the driver does not know
            return int32_t(std::min<int64_t>(Size, kMaxTextFieldSize));
        case ftMemo: return kLongTextFieldSize;
        case ftBytes:
        case ftVarBytes: return int32_t(std::clamp<int64_t>(Size, 0, kMaxTextFieldSize));
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Column values.

const uint8_t* TODBCCol::cell() const { return buffer_.data() + owner_->row_ * bufferBytes_; }

int64_t TODBCCol::Indicator() const {
    // A LongText column has no indicator array; its length is the text read by SQLGetData. An
    // unbound column has no indicators and reads as 0, not NULL.
    if (binding_ == Binding::LongText) return longTextNull_ ? SQL_NULL_DATA : int64_t(longText_.size());
    if (indicators_.empty()) return 0;
    return indicators_[size_t(owner_->row_)];
}

bool TODBCCol::IsNull() const {
    if (binding_ == Binding::None) return false;
    return Indicator() == SQL_NULL_DATA;
}

Value TODBCCol::GetValue() const {
    size_t replaced = 0;
    return GetValue(replaced);
}

Value TODBCCol::GetValue(size_t& replaced) const {
    // Byte columns are bound only to tell NULL apart and never give a value. A closed query gives
    // blank values even though its columns remain.
    if (binding_ == Binding::None || binding_ == Binding::Bytes || !owner_->active_ || IsNull())
        return Value();
    const uint8_t* p = binding_ == Binding::LongText ? nullptr : cell();
    switch (binding_) {
        case Binding::Text:
            return Value(utf8ToCp1252(std::string_view(
                reinterpret_cast<const char*>(p), textLength(p, Indicator(), bufferBytes_)), replaced));
        case Binding::LongText: return Value(utf8ToCp1252(longText_, replaced));
        case Binding::Decimal: {
            // The driver's text of the number has the period as decimal separator; some
            // drivers (PostgreSQL's) write the separator of the process's C locale instead,
            // which Qt sets to the user's at start-up.
            const std::string text = Trim(std::string_view(
                reinterpret_cast<const char*>(p), textLength(p, Indicator(), bufferBytes_)));
            // The period is tried first. The locale's separator is tried only when the text has no
            // period, and with grouping off, so "12,5" under a ',' locale gives 12.5.
            FormatSettings fs = FormatSettings::english();
            if (auto v = TryStrToFloat(text, fs)) return Value(*v);
            const char localePoint = *std::localeconv()->decimal_point;
            if (localePoint && localePoint != '.' && text.find('.') == text.npos) {
                fs.decimalSeparator = localePoint;
                fs.thousandSeparator = '\0';
                if (auto v = TryStrToFloat(text, fs)) return Value(*v);
            }
            return Value();
        }
        case Binding::Double: {
            double v;
            // memcpy reads the value from the byte buffer without assuming it is aligned for the
            // type.
            std::memcpy(&v, p, sizeof v);
            return Value(v);
        }
        case Binding::Int64: {
            int64_t v;
            std::memcpy(&v, p, sizeof v);
            return Value(v);
        }
        case Binding::Int16: {
            int16_t v;
            std::memcpy(&v, p, sizeof v);
            return Value(int32_t(v));
        }
        case Binding::Bit: return Value(*p != 0);
        case Binding::Timestamp: {
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, p, sizeof ts);
            // The fraction is in nanoseconds, so 123456789 becomes 123 ms.
            const auto time = TryEncodeTime(ts.hour, ts.minute, ts.second,
                                            int(ts.fraction / 1000000));
            if (!time) return Value();
            // A TIME column is the time of day alone; drivers add today's date to it.
            if (FieldType() == ftTime) return Value::date(*time);
            const auto date = TryEncodeDate(ts.year, ts.month, ts.day);
            if (!date) return Value();
            // Before 1899-12-30 the day counts back and the time still runs forward.
            return Value::date(*date < 0 ? *date - *time : *date + *time);
        }
        default: return Value();
    }
}

// ---------------------------------------------------------------------------------------------
// The connection.

struct TBasicODBC::Handles {
    // Each handle stays null until it is allocated, and every release path checks for that.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TBasicODBC::TBasicODBC(const OdbcLibrary& library)
    : library_(library), h_(std::make_unique<Handles>()) {
    const OdbcApi& a = library_.api();
    // If the library or the environment cannot be set up, env stays null, and Open, Connect and
    // the catalog calls then return without doing anything.
    if (!library_.loaded() || !a.SQLAllocHandle || !a.SQLSetEnvAttr) return;
    if (!succeeded(call(a.SQLAllocHandle, SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env))) {
        h_->env = SQL_NULL_HENV;
        return;
    }
    // Requests ODBC 3 behaviour before any connection handle is allocated from this environment.
    call(a.SQLSetEnvAttr, h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

TBasicODBC::~TBasicODBC() {
    // Releases in dependency order: the columns first, then the statement and connection, and the
    // environment last.
    freeColumns();
    Disconnect();
    if (h_->env && library_.api().SQLFreeHandle)
        library_.api().SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
}

void TBasicODBC::SetDataSource(const std::string& name) {
    if (active_) throw EDatabaseError(kDatabaseIsOpen);
    // Setting the same name keeps the open connection, while a new name drops it so the next
    // Connect uses the new name.
    if (name == dataSource_) return;
    Disconnect();
    dataSource_ = name;
}

void TBasicODBC::SetSQL(const std::string& text) {
    if (active_) throw EDatabaseError(kDatabaseIsOpen);
    sql_ = text;
}

void TBasicODBC::SetParams(std::vector<Value> params) {
    if (active_) throw EDatabaseError(kDatabaseIsOpen);
    params_ = std::move(params);
}

std::string TBasicODBC::diagnostic(int handleType, void* handle) {
    const OdbcApi& a = library_.api();
    // Only the first diagnostic record is read, cut to the buffer of 1024 bytes. The result is
    // empty when there is no handle or the call fails.
    if (!handle || !a.SQLGetDiagRec) return {};
    SQLCHAR state[6] = {};
    SQLINTEGER nativeError = 0;
    std::array<SQLCHAR, 1024> text{};
    SQLSMALLINT length = 0;
    if (!succeeded(call(a.SQLGetDiagRec, SQLSMALLINT(handleType), handle, 1, state, &nativeError,
                                   text.data(), SQLSMALLINT(text.size()), &length)))
        return {};
    return utf8ToCp1252(reinterpret_cast<const char*>(text.data()));
}

void TBasicODBC::raiseDiagnostic(int handleType, void* handle) {
    std::string text = diagnostic(handleType, handle);
    if (text.empty()) text = "ODBC call failed";
    throw EDatabaseError(text);
}

void TBasicODBC::Connect() {
    const OdbcApi& a = library_.api();
    if (!h_->env || connected_ || !a.SQLConnect) return;
    // The connection handle is allocated once and kept across failed attempts, and Disconnect
    // frees it.
    if (!h_->dbc) {
        lastResult_ = call(a.SQLAllocHandle, SQL_HANDLE_DBC, h_->env, &h_->dbc);
        if (!succeeded(lastResult_)) {
            h_->dbc = SQL_NULL_HDBC;
            connectError_ = diagnostic(SQL_HANDLE_ENV, h_->env);
            return;
        }
    }
    std::string dsn = toDriver(dataSource_), user = toDriver(userName_), pwd = toDriver(password_);
    lastResult_ = call(a.SQLConnect, h_->dbc, sqlText(dsn), SQL_NTS, sqlText(user), SQL_NTS,
                               sqlText(pwd), SQL_NTS);
    if (succeeded(lastResult_)) {
        connected_ = true;
        connectError_.clear();
        return;
    }
    // The error from SQLConnect is kept, so if the second attempt also fails, Open reports this
    // first message.
    connectError_ = diagnostic(SQL_HANDLE_DBC, h_->dbc);
    if (connectError_.empty()) connectError_ = kUnableConnect;
    // Let the driver complete the connection from what the data source holds. The driver
    // manager takes "DSN={x}" literally, so names that would need braces get no second try.
    const auto unsafe = [](const std::string& s) { return s.find_first_of(";{}") != s.npos; };
    if (!a.SQLDriverConnect || unsafe(dsn) || unsafe(user) || unsafe(pwd)) return;
    // For example, data source db1 and user u give "DSN=db1;UID=u", with ";PWD=..." added only
    // when there is a password.
    std::string connection = "DSN=" + dsn;
    if (!user.empty()) {
        connection += ";UID=" + user;
        if (!pwd.empty()) connection += ";PWD=" + pwd;
    }
    std::array<SQLCHAR, 1025> completed{};
    SQLSMALLINT completedLength = 0;
    lastResult_ = call(a.SQLDriverConnect, h_->dbc, nullptr, sqlText(connection), SQL_NTS,
                                     completed.data(), SQLSMALLINT(completed.size()),
                                     &completedLength, SQL_DRIVER_NOPROMPT);
    // Both strings may carry the password: clear them before they are released.
    std::fill(connection.begin(), connection.end(), '\0');
    std::fill(completed.begin(), completed.end(), SQLCHAR(0));
    // The UTF-8 copy of the password is cleared as well.
    std::fill(pwd.begin(), pwd.end(), '\0');
    if (succeeded(lastResult_)) {
        connected_ = true;
        connectError_.clear();
    }
}

void TBasicODBC::freeColumns() {
    columns_.clear();
    hasLongText_ = false;
}

// Columns survive the close so existing pointers stay valid; their values read as blank once
// active_ is false. Columns are unbound before the statement handle is freed.
void TBasicODBC::CloseQuery() {
    const OdbcApi& a = library_.api();
    if (h_->stmt) {
        if (a.SQLFreeStmt) call(a.SQLFreeStmt, h_->stmt, SQL_UNBIND);
        if (a.SQLFreeHandle) call(a.SQLFreeHandle, SQL_HANDLE_STMT, h_->stmt);
        h_->stmt = SQL_NULL_HSTMT;
    }
    active_ = false;
    eof_ = true;
    rowsFetched_ = 0;
    row_ = 0;
}

void TBasicODBC::Close() { CloseQuery(); }

void TBasicODBC::Disconnect() {
    CloseQuery();
    const OdbcApi& a = library_.api();
    if (h_->dbc) {
        // The rules for quoting and case belong to the connection, so the next quoting after a
        // reconnect asks the driver again.
        if (connected_ && a.SQLDisconnect) call(a.SQLDisconnect, h_->dbc);
        if (a.SQLFreeHandle) call(a.SQLFreeHandle, SQL_HANDLE_DBC, h_->dbc);
        h_->dbc = SQL_NULL_HDBC;
    }
    connected_ = false;
    identifierRulesRead_ = false;
}

TODBCCol* TBasicODBC::GetColumn(int index) const {
    // An out-of-range index gives nullptr rather than throwing.
    if (index < 0 || index >= ColumnCount()) return nullptr;
    return columns_[size_t(index)].get();
}

// ---------------------------------------------------------------------------------------------
// Statements.

void TBasicODBC::bindParams() {
    const OdbcApi& a = library_.api();
    const size_t n = params_.size();
    // Every buffer is sized before the first bind, because the driver keeps the addresses until
    // execution and a later resize would move the data. Fixed-size values use a 16-byte slot each,
    // and texts live in paramTexts_.
    paramTexts_.assign(n, std::string());
    paramData_.assign(n * 16, 0);
    paramIndicators_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Value& v = params_[i];
        uint8_t* slot = paramData_.data() + i * 16;
        SQLLEN* ind = reinterpret_cast<SQLLEN*>(&paramIndicators_[i]);
        SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR, digits = 0;
        SQLULEN size = 1;
        SQLPOINTER data = slot;
        SQLLEN capacity = 16;
        switch (v.kind()) {
            // A blank value is sent as NULL, with the default VARCHAR type and size 1.
            case ValueKind::Blank: *ind = SQL_NULL_DATA; break;
            case ValueKind::String:
                paramTexts_[i] = toDriver(v.asString());
                data = paramTexts_[i].data();
                capacity = SQLLEN(paramTexts_[i].size() + 1);
                // The column size is the UTF-8 byte length, at least 1, while the indicator gives
                // the exact length.
                size = std::max<SQLULEN>(paramTexts_[i].size(), 1);
                *ind = SQLLEN(paramTexts_[i].size());
                break;
            case ValueKind::Integer: {
                const int64_t x = v.asInteger();
                std::memcpy(slot, &x, sizeof x);
                // 19 and 15 are the precisions that BIGINT and DOUBLE are given as column sizes.
                cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, size = 19, *ind = sizeof x;
                break;
            }
            case ValueKind::Float: {
                const double x = v.asFloat();
                std::memcpy(slot, &x, sizeof x);
                cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, size = 15, *ind = sizeof x;
                break;
            }
            case ValueKind::Boolean:
                *slot = v.asBoolean() ? 1 : 0;
                cType = SQL_C_BIT, sqlType = SQL_BIT, *ind = 1;
                break;
            case ValueKind::Date: {
                // As the ODBC literal text with the SQL type TIMESTAMP: the driver converts it.
                // The fraction only when there is one: SQLite compares time stamps stored as
                // text, and "10:05:00" sorts before "10:05:00.000".
                const double days = v.asDate();
                const DateParts d = DecodeDate(days);
                const TimeParts t = DecodeTime(days);
                char text[40];
                // The text is "YYYY-MM-DD hh:mm:ss", with ".mmm" appended only when there are
                // milliseconds. Size 23 and 3 digits describe a TIMESTAMP that carries
                // milliseconds.
                int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year,
                                      d.month, d.day, t.hour, t.minute, t.second);
                if (t.millisecond)
                    n += std::snprintf(text + n, sizeof text - size_t(n), ".%03d", t.millisecond);
                paramTexts_[i].assign(text, size_t(n));
                data = paramTexts_[i].data();
                capacity = SQLLEN(n + 1);
                sqlType = SQL_TYPE_TIMESTAMP, size = 23, digits = 3;
                *ind = n;
                break;
            }
        }
        // Parameter numbers start at 1, and a refused binding closes the statement before the
        // error is thrown.
        const SQLRETURN r = call(a.SQLBindParameter, h_->stmt, SQLUSMALLINT(i + 1),
                                 SQLSMALLINT(SQL_PARAM_INPUT), cType, sqlType, size, digits,
                                 data, capacity, ind);
        if (!succeeded(r)) {
            std::string text = diagnostic(SQL_HANDLE_STMT, h_->stmt);
            CloseQuery();
            throw EDatabaseError(text.empty() ? "ODBC call failed" : text);
        }
    }
}

void TBasicODBC::describeAndBind() {
    const OdbcApi& a = library_.api();
    freeColumns();
    SQLSMALLINT count = 0;
    // A count that cannot be read is taken as 0, which Open treats as a statement without a result
    // set.
    if (!a.SQLNumResultCols || !succeeded(call(a.SQLNumResultCols, h_->stmt, &count))) count = 0;

    // Whether LONGVARCHAR columns can be read whole with SQLGetData beside bound columns.
    SQLUINTEGER getDataExtensions = 0;
    if (a.SQLGetInfo)
        call(a.SQLGetInfo, h_->dbc, SQL_GETDATA_EXTENSIONS, &getDataExtensions, sizeof getDataExtensions,
                     nullptr);
    // Reading long texts beside bound columns needs both extensions: any column and any order.
    const bool canGetData = (getDataExtensions & SQL_GD_ANY_COLUMN) &&
                            (getDataExtensions & SQL_GD_ANY_ORDER);

    int64_t rowBytes = 0;
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        std::array<SQLCHAR, 1024> name{};
        SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        if (!succeeded(call(a.SQLDescribeCol, h_->stmt, SQLUSMALLINT(i), name.data(),
                                        SQLSMALLINT(name.size()), &nameLength, &type, &size,
                                        &decimals, &nullable)))
            continue;
        auto col = std::unique_ptr<TODBCCol>(new TODBCCol(*this));
        col->Name = utf8ToCp1252(reinterpret_cast<const char*>(name.data()));
        if (col->Name.size() > kMaxColumnName) col->Name.resize(kMaxColumnName);
        col->Number = i;
        col->SQLType = type;
        // A size that does not fit int64 is taken as 0, which FieldSize treats as unknown.
        col->Size = size > SQLULEN(INT64_MAX) ? 0 : int64_t(size);
        col->Decimals = decimals;
        col->NotNull = nullable == SQL_NO_NULLS;
        using B = TODBCCol::Binding;
        switch (col->FieldType()) {
            case ftString:
                col->binding_ = B::Text;
                // For example, a field size of 50 characters gets 201 bytes.
                col->bufferBytes_ = int64_t(col->FieldSize()) * 4 + 1;  // UTF-8: 4 bytes a char
                break;
            case ftMemo:
                // With both extensions, a long text is read whole row by row; without them, it is
                // bound as text cut to the long text size.
                if (canGetData) {
                    col->binding_ = B::LongText;
                    hasLongText_ = true;
                } else {
                    col->binding_ = B::Text;
                    col->bufferBytes_ = int64_t(kLongTextFieldSize) * 4 + 1;
                }
                break;
            case ftFloat:
                if (type == SQL_NUMERIC || type == SQL_DECIMAL) {
                    // Sign, point and terminator beside the digits.
                    col->binding_ = B::Decimal;
                    // For example, precision 10 asks for 13 bytes and gets the minimum of 64,
                    // while precision 2000 is capped at 1024.
                    col->bufferBytes_ = std::clamp<int64_t>(col->Size + 3, 64, 1024);
                } else {
                    col->binding_ = B::Double;
                    col->bufferBytes_ = sizeof(double);
                }
                break;
            case ftInteger: col->binding_ = B::Int64, col->bufferBytes_ = 8; break;
            case ftSmallint:
            case ftWord: col->binding_ = B::Int16, col->bufferBytes_ = 2; break;
            case ftBoolean: col->binding_ = B::Bit, col->bufferBytes_ = 1; break;
            case ftDate:
            case ftTime:
            case ftDateTime:
                col->binding_ = B::Timestamp;
                col->bufferBytes_ = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
            case ftBytes:
            case ftVarBytes:
            case ftBlob:
                // Never read; one byte tells NULL apart.
                col->binding_ = B::Bytes;
                col->bufferBytes_ = 1;
                break;
            default: col->binding_ = B::None; break;
        }
        // Each row also costs one indicator per column, and the rowset size below is derived from
        // this total.
        rowBytes += col->bufferBytes_ + int64_t(sizeof(SQLLEN));
        columns_.push_back(std::move(col));
    }

    // Rows per block: SQLGetData needs single rows; otherwise as many as fit the block memory.
    rowsetSize_ = 1;
    // For example, 4096 bytes a row gives 4194304 / 4096 = 1024 rows, and 10000 bytes gives 419
    // rows. MaxRows caps the block further.
    if (!hasLongText_ && rowBytes > 0) {
        rowsetSize_ = std::clamp<int64_t>(kBlockBytes / rowBytes, 1, kMaxRowsetSize);
        if (MaxRows > 0) rowsetSize_ = std::min<int64_t>(rowsetSize_, MaxRows);
    }
    if (rowsetSize_ > 1) {
        // If the driver refuses the array size, single rows are used. If it accepts, the size is
        // read back because the driver may have changed it, and the result is kept between 1 and
        // the size asked for.
        if (!succeeded(call(a.SQLSetStmtAttr, h_->stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                        reinterpret_cast<SQLPOINTER>(SQLULEN(rowsetSize_)), 0))) {
            rowsetSize_ = 1;
        } else {
            SQLULEN actual = 1;
            if (a.SQLGetStmtAttr &&
                succeeded(call(a.SQLGetStmtAttr, h_->stmt, SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr)))
                rowsetSize_ = std::clamp<int64_t>(int64_t(actual), 1, rowsetSize_);
        }
    }
    rowStatus_.assign(size_t(rowsetSize_), SQL_ROW_SUCCESS);
    // The driver writes through these pointers on each fetch, so rowStatus_ and rowsFetched_ must
    // not move while the statement lives.
    call(a.SQLSetStmtAttr, h_->stmt, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0);
    call(a.SQLSetStmtAttr, h_->stmt, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0);

    std::erase_if(columns_, [&](const std::unique_ptr<TODBCCol>& col) {
        using B = TODBCCol::Binding;
        // Unbound and LongText columns stay in the list without a buffer.
        if (col->binding_ == B::None || col->binding_ == B::LongText) return false;
        static constexpr auto cTypeOf = [](B b) -> SQLSMALLINT {
            switch (b) {
                case B::Double: return SQL_C_DOUBLE;
                case B::Int64: return SQL_C_SBIGINT;
                case B::Int16: return SQL_C_SSHORT;
                case B::Bit: return SQL_C_BIT;
                case B::Timestamp: return SQL_C_TYPE_TIMESTAMP;
                case B::Bytes: return SQL_C_BINARY;
                default: return SQL_C_CHAR;
            }
        };
        // The buffer holds one slice of bufferBytes_ per row of the block, and the indicators
        // start as NULL.
        col->buffer_.assign(size_t(rowsetSize_ * col->bufferBytes_), 0);
        col->indicators_.assign(size_t(rowsetSize_), SQL_NULL_DATA);
        const SQLRETURN r = call(a.SQLBindCol, h_->stmt, SQLUSMALLINT(col->Number),
                                         cTypeOf(col->binding_), col->buffer_.data(),
                                         SQLLEN(col->bufferBytes_),
                                         reinterpret_cast<SQLLEN*>(col->indicators_.data()));
        // After a column is dropped, the remaining columns keep the driver's column numbers in
        // Number.
        return !succeeded(r);  // a column that cannot be bound is dropped
    });

    // Repeated names (without regard to case) become unique: the first repeat "_1", the next
    // "_2", comparing names as already changed.
    for (size_t i = 0; i < columns_.size(); ++i) {
        // Names are compared as already changed. For example, x, x_1, x becomes x, x_1, x_1 at the
        // first pass, and then x, x_1, x_1_1.
        int repeat = 0;
        for (size_t j = i + 1; j < columns_.size(); ++j)
            if (SameText(columns_[j]->Name, columns_[i]->Name))
                columns_[j]->Name += "_" + std::to_string(++repeat);
    }
}

void TBasicODBC::Open() {
    const OdbcApi& a = library_.api();
    if (!h_->env) return;
    // Opening again first closes any earlier statement, while the connection is kept.
    CloseQuery();
    Connect();
    if (!connected_) throw EDatabaseError(connectError_.empty() ? kUnableConnect : connectError_);
    lastResult_ = call(a.SQLAllocHandle, SQL_HANDLE_STMT, h_->dbc, &h_->stmt);
    if (!succeeded(lastResult_)) {
        h_->stmt = SQL_NULL_HSTMT;
        raiseDiagnostic(SQL_HANDLE_DBC, h_->dbc);
    }
    // MAX_ROWS 0 means no limit, and a negative MaxRows is treated as 0.
    call(a.SQLSetStmtAttr, h_->stmt, SQL_ATTR_MAX_ROWS,
                     reinterpret_cast<SQLPOINTER>(SQLULEN(std::max(MaxRows, 0))), 0);
    bindParams();
    std::string text = toDriver(sql_);
    lastResult_ = call(a.SQLExecDirect, h_->stmt, sqlText(text), SQL_NTS);
    // SQL_NO_DATA from execution, as when a statement affects no rows, is not an error.
    if (!succeeded(lastResult_) && lastResult_ != SQL_NO_DATA) {
        std::string message = diagnostic(SQL_HANDLE_STMT, h_->stmt);
        CloseQuery();
        throw EDatabaseError(message.empty() ? "ODBC call failed" : message);
    }
    describeAndBind();
    active_ = true;
    eof_ = false;
    rowsFetched_ = 0;
    row_ = 0;
    if (columns_.empty()) {
        eof_ = true;  // no result set (a statement that returns no rows)
        return;
    }
    // The first block is fetched here, so after Open the current row is valid unless eof is set.
    fetchBlock();
}

void TBasicODBC::fetchBlock() {
    const OdbcApi& a = library_.api();
    row_ = 0;
    rowsFetched_ = 0;
    // Statuses are reset to NOROW so that entries the driver leaves unfilled cannot pass for
    // delivered rows.
    std::fill(rowStatus_.begin(), rowStatus_.end(), SQLUSMALLINT(SQL_ROW_NOROW));
    lastResult_ = call(a.SQLFetch, h_->stmt);
    if (lastResult_ == SQL_NO_DATA) {
        eof_ = true;
        return;
    }
    if (!succeeded(lastResult_)) {
        eof_ = true;
        raiseDiagnostic(SQL_HANDLE_STMT, h_->stmt);
    }
    // Some drivers leave the counter at 0 when they fetch a single row, so 1 is assumed; the count
    // is then capped at the rowset size.
    if (rowsFetched_ == 0) rowsFetched_ = 1;  // drivers that ignore the counter with one row
    rowsFetched_ = std::min<uint64_t>(rowsFetched_, uint64_t(rowsetSize_));
    // A row the driver could not deliver ends the block before it; its diagnostic is raised
    // when the rows before it have been read.
    if (rowsetSize_ > 1) {
        for (uint64_t r = 0; r < rowsFetched_; ++r) {
            if (rowStatus_[r] == SQL_ROW_ERROR) {
                pendingError_ = diagnostic(SQL_HANDLE_STMT, h_->stmt);
                if (pendingError_.empty()) pendingError_ = "ODBC call failed";
                rowsFetched_ = r;
                break;
            }
        }
        // When the first row of the block failed, there is nothing to read before the error, so
        // the error is thrown at once.
        if (rowsFetched_ == 0) {
            eof_ = true;
            throw EDatabaseError(std::exchange(pendingError_, {}));
        }
    }
    // Long texts are only present with single-row blocks, so they are read for that one row right
    // after the fetch.
    if (hasLongText_) readLongTexts();
}

void TBasicODBC::readLongTexts() {
    const OdbcApi& a = library_.api();
    for (auto& col : columns_) {
        if (col->binding_ != TODBCCol::Binding::LongText) continue;
        col->longText_.clear();
        col->longTextNull_ = false;
        // Each call fills the chunk with at most 8191 bytes and a terminator.
        // SQL_SUCCESS_WITH_INFO means more text remains, while SQL_SUCCESS or SQL_NO_DATA ends the
        // column.
        std::array<char, 8192> chunk;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN r = call(a.SQLGetData, h_->stmt, SQLUSMALLINT(col->Number), SQL_C_CHAR,
                                             chunk.data(), SQLLEN(chunk.size()), &indicator);
            if (r == SQL_NO_DATA) break;
            if (!succeeded(r)) {
                eof_ = true;
                raiseDiagnostic(SQL_HANDLE_STMT, h_->stmt);
            }
            if (indicator == SQL_NULL_DATA) {
                col->longTextNull_ = true;
                break;
            }
            const size_t got = textLength(reinterpret_cast<const uint8_t*>(chunk.data()),
                                          indicator, SQLLEN(chunk.size()));
            col->longText_.append(chunk.data(), got);
            if (r == SQL_SUCCESS || got == 0) break;
            if (int64_t(col->longText_.size()) >= kMaxLongTextBytes) break;  // the rest is cut
        }
    }
}

void TBasicODBC::Next() {
    if (!active_ || eof_) return;
    // Moving within the block needs no call to the driver.
    if (uint64_t(row_ + 1) < rowsFetched_) {
        ++row_;
        return;
    }
    // A row error held back by fetchBlock is raised only after the rows before it have been read.
    if (!pendingError_.empty()) {
        eof_ = true;
        throw EDatabaseError(std::exchange(pendingError_, {}));
    }
    fetchBlock();
}

// ---------------------------------------------------------------------------------------------
// Catalog.

void TBasicODBC::GetDataSources(TDataSourceKind kind, std::vector<std::string>& names,
                                std::vector<std::string>* descriptions) {
    const OdbcApi& a = library_.api();
    if (!h_->env || !a.SQLDataSources) return;
    // Starts at the first source of the chosen kind and continues with SQL_FETCH_NEXT until a call
    // does not succeed, which includes SQL_NO_DATA. Names are appended to the caller's vectors,
    // which are not cleared.
    SQLUSMALLINT direction = kind == TDataSourceKind::User     ? SQL_FETCH_FIRST_USER
                             : kind == TDataSourceKind::System ? SQL_FETCH_FIRST_SYSTEM
                                                               : SQL_FETCH_FIRST;
    for (;;) {
        std::array<SQLCHAR, 256> name{}, description{};
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        if (!succeeded(call(a.SQLDataSources, h_->env, direction, name.data(), SQLSMALLINT(name.size()),
                                        &nameLength, description.data(),
                                        SQLSMALLINT(description.size()), &descriptionLength)))
            break;
        names.push_back(utf8ToCp1252(reinterpret_cast<const char*>(name.data())));
        if (descriptions)
            descriptions->push_back(utf8ToCp1252(reinterpret_cast<const char*>(description.data())));
        direction = SQL_FETCH_NEXT;
    }
}

namespace {

// A catalog statement of its own, freed on every path.
class CatalogStatement {
public:
    CatalogStatement(const OdbcApi& a, SQLHDBC dbc) : a_(a) {
        // A failed allocation leaves the handle null, so the destructor frees nothing.
        if (!succeeded(call(a_.SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt_))) stmt_ = SQL_NULL_HSTMT;
    }
    ~CatalogStatement() {
        if (!stmt_) return;
        call(a_.SQLFreeStmt, stmt_, SQL_UNBIND);
        call(a_.SQLFreeHandle, SQL_HANDLE_STMT, stmt_);
    }
    SQLHSTMT get() const { return stmt_; }
    // Column `n` of the current row as text; nothing for NULL.
    std::optional<std::string> text(SQLUSMALLINT n) const {
        // A value longer than 1023 bytes comes back cut.
        std::array<SQLCHAR, 1024> buffer{};
        SQLLEN indicator = 0;
        if (!succeeded(call(a_.SQLGetData, stmt_, n, SQL_C_CHAR, buffer.data(), SQLLEN(buffer.size()),
                                     &indicator)) ||
            indicator == SQL_NULL_DATA)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(buffer.data()));
    }

private:
    const OdbcApi& a_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

}  // namespace

void TBasicODBC::GetTableNames(std::vector<std::string>& names) {
    const OdbcApi& a = library_.api();
    if (!h_->env) return;
    Connect();
    // An unusable connection gives an empty list here, while GetFieldNames throws in the same
    // case.
    if (!connected_) return;
    CatalogStatement st(a, h_->dbc);
    if (!st.get()) raiseDiagnostic(SQL_HANDLE_DBC, h_->dbc);
    std::string types = "TABLE,VIEW";
    if (!succeeded(call(a.SQLTables, st.get(), nullptr, 0, nullptr, 0, nullptr, 0, sqlText(types),
                               SQL_NTS)))
        raiseDiagnostic(SQL_HANDLE_STMT, st.get());
    while (succeeded(call(a.SQLFetch, st.get())))
        if (auto name = st.text(3)) names.push_back(utf8ToCp1252(*name));
}

void TBasicODBC::GetFieldNames(const std::string& table,
                               std::vector<std::pair<std::string, int>>& fields) {
    const OdbcApi& a = library_.api();
    if (!h_->env) return;
    Connect();
    // Unlike GetTableNames, a connection failure here is an error.
    if (!connected_) throw EDatabaseError(kUnableConnect);
    CatalogStatement st(a, h_->dbc);
    if (!st.get()) raiseDiagnostic(SQL_HANDLE_DBC, h_->dbc);
    std::string name = toDriver(table);
    if (!succeeded(call(a.SQLColumns, st.get(), nullptr, 0, nullptr, 0, sqlText(name), SQL_NTS,
                                nullptr, 0)))
        raiseDiagnostic(SQL_HANDLE_STMT, st.get());
    while (succeeded(call(a.SQLFetch, st.get()))) {
        // The table name is a search pattern ('_' and '%' match anything): keep its own rows.
        if (st.text(3) != name) continue;
        auto column = st.text(4);
        SQLSMALLINT type = 0;
        SQLLEN indicator = 0;
        call(a.SQLGetData, st.get(), 5, SQL_C_SSHORT, &type, sizeof type, &indicator);
        if (column) fields.emplace_back(utf8ToCp1252(*column), int(type));
    }
}

// ---------------------------------------------------------------------------------------------
// Identifiers.

void TBasicODBC::fetchIdentifierRules() {
    if (identifierRulesRead_) return;
    // The defaults are set before connecting and used when the driver cannot be asked. The rules
    // count as read only when the driver answered, so a later call asks again.
    quoteChar_ = "\"";
    identifierCase_ = SQL_IC_SENSITIVE;
    const OdbcApi& a = library_.api();
    Connect();
    if (!connected_ || !a.SQLGetInfo) return;
    std::array<SQLCHAR, 16> quote{};
    SQLSMALLINT length = 0;
    if (succeeded(call(a.SQLGetInfo, h_->dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote.data(),
                               SQLSMALLINT(quote.size()), &length)))
        quoteChar_ = reinterpret_cast<const char*>(quote.data());
    SQLUSMALLINT identifierCase = 0;
    if (succeeded(call(a.SQLGetInfo, h_->dbc, SQL_IDENTIFIER_CASE, &identifierCase,
                               sizeof identifierCase, nullptr)))
        identifierCase_ = identifierCase;
    identifierRulesRead_ = true;
}

std::string TBasicODBC::QuoteIdentifier(const std::string& name) {
    fetchIdentifierRules();
    return QuoteSqlIdentifier(name, quoteChar_, identifierCase_);
}

std::string QuoteSqlIdentifier(const std::string& name, const std::string& quote,
                               int identifierCase) {
    // A name stays unquoted only if it starts with an ASCII letter, holds only letters, digits and
    // '_', is no keyword and fits the driver's case folding. Under upper folding AGE stays plain,
    // Age is quoted, and so are "my col" and ORDER.
    bool plain = !name.empty() && isAsciiLetter(name[0]) && !isKeyword(name);
    for (char c : name) {
        if (!plain) break;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') plain = false;
        // Unquoted names fold to one case in these drivers: keep only names already in it.
        else if (identifierCase == SQL_IC_UPPER && c >= 'a' && c <= 'z') plain = false;
        else if (identifierCase == SQL_IC_LOWER && c >= 'A' && c <= 'Z') plain = false;
    }
    if (plain) return name;
    // A quote character of a single space is given by drivers that do not quote, so the double
    // quote is used instead, and so it is for an empty one.
    const std::string q = (quote.empty() || quote == " ") ? std::string("\"") : quote;
    std::string quoted = q;
    for (size_t i = 0; i < name.size();) {
        // Each quote inside the name is doubled, so a"b becomes "a""b".
        if (name.compare(i, q.size(), q) == 0) {
            quoted += q + q;
            i += q.size();
        } else {
            quoted += name[i++];
        }
    }
    return quoted + q;
}

}  // namespace korb
