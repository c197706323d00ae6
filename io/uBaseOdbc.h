// The program's database access: one ODBC environment, connection and statement in TBasicODBC,
// and one TODBCCol per column of the open result.
//
// A data source is connected by its name alone (user name and password stay empty); when that
// fails the driver is asked to complete the connection without prompting. One statement runs at
// a time: Open executes it and fetches the first row, Next the following ones, and each column
// gives the value of the current row. Columns are bound to buffers that the driver fills a block
// of rows at a time; Next walks the block before it fetches the next one.
//
// Text crosses the driver manager as UTF-8 and is kept in the core as Windows-1252. Driver
// diagnostics are raised as EDatabaseError with the driver's first message. Without the driver
// manager (sql.h) every operation returns without effect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/StatData.h"
#include "io/sql.h"
#include "platform/rtl/Value.h"

namespace korb {

// Field types that ODBC results report beside the store's five. Only the five become fields; the
// import routines map Smallint and Word onto Integer and Date and Time onto DateTime.
constexpr TFieldType ftSmallint = 2;
constexpr TFieldType ftWord = 4;
constexpr TFieldType ftDate = 9;
constexpr TFieldType ftTime = 10;
constexpr TFieldType ftBytes = 12;
constexpr TFieldType ftVarBytes = 13;
constexpr TFieldType ftBlob = 15;
constexpr TFieldType ftMemo = 16;

// Texts of the access layer.
inline constexpr const char* kDatabaseIsOpen = "Database is open.";
inline constexpr const char* kUnableConnect = "Unable connect to data source";

// Longest text column taken: a CHAR or VARCHAR column declared longer (or of unknown size) gets a
// field of this many characters, and longer texts are cut. The store keeps one fixed-width cell
// per record, so a VARCHAR(100000000) must not become a field of that width.
constexpr int32_t kMaxTextFieldSize = 8000;
// Field size of LONGVARCHAR columns (PostgreSQL "text", SQLite "TEXT"): read whole, kept as
// strings of this length.
constexpr int32_t kLongTextFieldSize = 255;
// At most this many bytes of one LONGVARCHAR value are read.
constexpr int64_t kMaxLongTextBytes = 1 << 20;

// The field type of a bare SQL type code: ODBC 3 codes, the ODBC 2 date and time codes 9 to 11
// and the wide character types -8 to -10 as their plain forms; ftUnknown for any other code.
TFieldType SQLTypeToFieldType(int sqlType);

class TBasicODBC;

// One column of the open result.
class TODBCCol {
public:
    std::string Name;       // unique within the result (repeats get "_1", "_2", ...)
    int Number = 0;         // 1-based
    int64_t Size = 0;       // column size as the driver describes it
    int SQLType = 0;        // SQL data type code
    int Decimals = 0;
    bool NotNull = false;   // the driver says the column admits no nulls

    TFieldType FieldType() const { return SQLTypeToFieldType(SQLType); }
    // The type of the data-set field the column fills: String, Integer, Boolean, Float or
    // DateTime; binary types as FieldType; ftUnknown for the rest.
    TFieldType DataSetFieldType() const;
    // Characters of a text field (CHAR and VARCHAR: the column size, capped; LONGVARCHAR 255);
    // bytes of BINARY and VARBINARY; 0 otherwise.
    int32_t FieldSize() const;

    // The value in the current row: blank for NULL, for a failed conversion and for the types
    // that have no value (binary, unknown). Text is Windows-1252.
    Value GetValue() const;
    // The same, adding to `replaced` the characters of a text that Windows-1252 lacks (each
    // became '?').
    Value GetValue(size_t& replaced) const;
    bool IsNull() const;
    // The length or indicator the driver wrote for the current row (-1 = NULL).
    int64_t Indicator() const;

private:
    friend class TBasicODBC;
    enum class Binding : uint8_t { None, Text, Decimal, Double, Int64, Int16, Bit, Timestamp, Bytes, LongText };
    TODBCCol(const TBasicODBC& owner) : owner_(&owner) {}
    const uint8_t* cell() const;

    const TBasicODBC* owner_;
    Binding binding_ = Binding::None;
    int64_t bufferBytes_ = 0;       // per row
    std::vector<uint8_t> buffer_;   // rowset size x bufferBytes_
    std::vector<int64_t> indicators_;  // one per row of the rowset (SQLLEN)
    std::string longText_;          // LONGVARCHAR value of the current row, read whole
    bool longTextNull_ = false;
};

// A data source as GetDataSources lists it.
enum class TDataSourceKind { User = 1, System = 2, All = 0 };

class TBasicODBC {
public:
    explicit TBasicODBC(const OdbcLibrary& library = LoadODBC());
    ~TBasicODBC();
    TBasicODBC(const TBasicODBC&) = delete;
    TBasicODBC& operator=(const TBasicODBC&) = delete;

    bool LibraryLoaded() const { return library_.loaded(); }

    const std::string& DataSource() const { return dataSource_; }
    // EDatabaseError(kDatabaseIsOpen) while a result is open; another name disconnects first.
    void SetDataSource(const std::string& name);
    const std::string& SQL() const { return sql_; }
    void SetSQL(const std::string& text);  // kDatabaseIsOpen while a result is open
    // Values bound to the statement's '?' markers, in order, at the next Open: texts as
    // VARCHAR, integers as BIGINT, floats as DOUBLE, Booleans as BIT, dates as TIMESTAMP text.
    const std::vector<Value>& Params() const { return params_; }
    void SetParams(std::vector<Value> params);  // kDatabaseIsOpen while a result is open

    int MaxRows = 0;  // rows the driver returns at most; 0 = no limit
    // The return code of the last driver-manager call that decides an outcome.
    int LastResult() const { return lastResult_; }
    bool Active() const { return active_; }
    bool Eof() const { return eof_; }
    bool Connected() const { return connected_; }

    // Connects when not connected. Failure leaves LastResult and LastConnectError; no raise.
    void Connect();
    const std::string& LastConnectError() const { return connectError_; }
    // Executes SQL with Params and fetches the first row. Raises the driver's diagnostic when
    // the statement cannot be allocated or executed, and the connection's when it cannot
    // connect.
    void Open();
    // Fetches the next row; Eof after the last. A failing fetch raises its diagnostic.
    void Next();
    void Close();       // ends an open result
    void CloseQuery();  // unbinds and frees the statement
    void Disconnect();  // closes the query, then the connection

    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TODBCCol* GetColumn(int index) const;  // nullptr outside 0 .. count - 1

    // Names (and driver descriptions) of the data sources of one kind.
    void GetDataSources(TDataSourceKind kind, std::vector<std::string>& names,
                        std::vector<std::string>* descriptions = nullptr);
    // Tables and views of the connected data source.
    void GetTableNames(std::vector<std::string>& names);
    // The table's columns with their SQL type codes. EDatabaseError(kUnableConnect) when it
    // cannot connect.
    void GetFieldNames(const std::string& table, std::vector<std::pair<std::string, int>>& fields);

    // An identifier as the connected driver wants it in a statement: plain names as they are,
    // anything else between the driver's quote characters with inner ones doubled.
    std::string QuoteIdentifier(const std::string& name);

private:
    friend class TODBCCol;
    struct Handles;
    void freeColumns();
    void describeAndBind();
    void fetchBlock();
    void readLongTexts();
    void bindParams();
    [[noreturn]] void raiseDiagnostic(int handleType, void* handle);
    std::string diagnostic(int handleType, void* handle);
    void fetchIdentifierRules();

    const OdbcLibrary& library_;
    std::unique_ptr<Handles> h_;
    std::string dataSource_, sql_;
    std::vector<Value> params_;
    std::vector<std::string> paramTexts_;  // buffers of bound text parameters
    std::vector<uint8_t> paramData_;
    std::vector<int64_t> paramIndicators_;
    std::string userName_, password_;  // never set by the program; kept out of every text
    std::string connectError_;
    int lastResult_ = 0;
    bool connected_ = false, active_ = false, eof_ = true;
    std::vector<std::unique_ptr<TODBCCol>> columns_;
    // Block fetching: rows in the fetched block and the one that is current.
    int64_t rowsetSize_ = 1;
    uint64_t rowsFetched_ = 0;
    int64_t row_ = 0;
    std::vector<uint16_t> rowStatus_;
    std::string pendingError_;  // a row of the block failed: raised when Next reaches it
    bool hasLongText_ = false;
    // Identifier rules of the connected driver, read on first use.
    bool identifierRulesRead_ = false;
    std::string quoteChar_;
    int identifierCase_ = 0;
};

// Identifier quoting as a pure rule (QuoteIdentifier applies it with the driver's settings):
// a name of ASCII letters, digits and '_' that starts with a letter, is no SQL keyword and
// keeps its case under the driver's identifier case (SQL_IC_UPPER 1, SQL_IC_LOWER 2,
// SQL_IC_SENSITIVE 3, SQL_IC_MIXED 4) stays as it is; anything else is quoted with `quote`,
// inner quote characters doubled. A driver without a quote character (quote " ") gets '"'.
std::string QuoteSqlIdentifier(const std::string& name, const std::string& quote,
                               int identifierCase);

}  // namespace korb
