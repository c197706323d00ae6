// Shared BIFF declarations of the workbook reader and writer: record identifiers, the default
// palette and the enumerations of cell formats, fonts and colours. Declarations only, no code.
//
// A BIFF record is little-endian: a 16-bit identifier, a 16-bit body length, the body. Several
// records changed identifier between versions; the high byte then tells the version
// (0x00 BIFF2, 0x02 BIFF3, 0x04 BIFF4, 0x08 BIFF5 and later for BOF).
#pragma once

#include <cstdint>

namespace korb {

// Record identifiers.
constexpr uint16_t BIFF_INTEGER_B2 = 0x0002;     // BIFF2 16-bit unsigned integer cell
constexpr uint16_t BIFF_NUMBER_B2 = 0x0003;      // BIFF2 number cell
constexpr uint16_t BIFF_LABEL_B2 = 0x0004;       // BIFF2 text cell
constexpr uint16_t BIFF_BOOLERR_B2 = 0x0005;     // BIFF2 Boolean or error cell
constexpr uint16_t BIFF_FORMULA = 0x0006;        // BIFF2, and BIFF5 to BIFF8
constexpr uint16_t BIFF_STRING_B2 = 0x0007;      // BIFF2 text result of a formula
constexpr uint16_t BIFF_BOF_B2 = 0x0009;
constexpr uint16_t BIFF_EOF = 0x000A;
constexpr uint16_t BIFF_CALCCOUNT = 0x000C;
constexpr uint16_t BIFF_CALCMODE = 0x000D;
constexpr uint16_t BIFF_PRECISION = 0x000E;
constexpr uint16_t BIFF_REFMODE = 0x000F;
constexpr uint16_t BIFF_DELTA = 0x0010;
constexpr uint16_t BIFF_ITERATION = 0x0011;
constexpr uint16_t BIFF_PROTECT = 0x0012;
constexpr uint16_t BIFF_PASSWORD = 0x0013;
constexpr uint16_t BIFF_HEADER = 0x0014;
constexpr uint16_t BIFF_FOOTER = 0x0015;
constexpr uint16_t BIFF_EXTERNCOUNT = 0x0016;
constexpr uint16_t BIFF_EXTERNSHEET = 0x0017;
constexpr uint16_t BIFF_NAME = 0x0018;
constexpr uint16_t BIFF_WINDOWPROTECT = 0x0019;
constexpr uint16_t BIFF_SELECTION = 0x001D;
constexpr uint16_t BIFF_FORMAT_B2 = 0x001E;      // BIFF2 and BIFF3
constexpr uint16_t BIFF_DATEMODE = 0x0022;
constexpr uint16_t BIFF_EXTERNNAME = 0x0023;
constexpr uint16_t BIFF_LEFTMARGIN = 0x0026;
constexpr uint16_t BIFF_RIGHTMARGIN = 0x0027;
constexpr uint16_t BIFF_TOPMARGIN = 0x0028;
constexpr uint16_t BIFF_BOTTOMMARGIN = 0x0029;
constexpr uint16_t BIFF_PRINTHEADERS = 0x002A;
constexpr uint16_t BIFF_PRINTGRIDLINES = 0x002B;
constexpr uint16_t BIFF_FILEPASS = 0x002F;
constexpr uint16_t BIFF_FONT = 0x0031;
constexpr uint16_t BIFF_CONTINUE = 0x003C;
constexpr uint16_t BIFF_WINDOW1 = 0x003D;
constexpr uint16_t BIFF_BACKUP = 0x0040;
constexpr uint16_t BIFF_CODEPAGE = 0x0042;
constexpr uint16_t BIFF_XF_B2 = 0x0043;
constexpr uint16_t BIFF_IXFE_B2 = 0x0044;        // BIFF2 XF index of cells whose attributes say 63
constexpr uint16_t BIFF_DEFCOLWIDTH = 0x0055;
constexpr uint16_t BIFF_WRITEACCESS = 0x005C;
constexpr uint16_t BIFF_UNCALCED = 0x005E;
constexpr uint16_t BIFF_SAVERECALC = 0x005F;
constexpr uint16_t BIFF_COLINFO = 0x007D;
constexpr uint16_t BIFF_RK_B3 = 0x007E;          // BIFF3 and BIFF4 id of RK
constexpr uint16_t BIFF_GUTS = 0x0080;
constexpr uint16_t BIFF_WSBOOL = 0x0081;
constexpr uint16_t BIFF_GRIDSET = 0x0082;
constexpr uint16_t BIFF_HCENTER = 0x0083;
constexpr uint16_t BIFF_VCENTER = 0x0084;
constexpr uint16_t BIFF_BOUNDSHEET = 0x0085;
constexpr uint16_t BIFF_COUNTRY = 0x008C;
constexpr uint16_t BIFF_HIDEOBJ = 0x008D;
constexpr uint16_t BIFF_PALETTE = 0x0092;
constexpr uint16_t BIFF_FNGROUPCOUNT = 0x009C;
constexpr uint16_t BIFF_SETUP = 0x00A1;
constexpr uint16_t BIFF_SHRFMLA_B5 = 0x00BC;
constexpr uint16_t BIFF_MULRK = 0x00BD;
constexpr uint16_t BIFF_MULBLANK = 0x00BE;
constexpr uint16_t BIFF_RSTRING = 0x00D6;
constexpr uint16_t BIFF_BOOKBOOL = 0x00DA;
constexpr uint16_t BIFF_XF = 0x00E0;             // BIFF5 and BIFF8
constexpr uint16_t BIFF_MERGEDCELLS = 0x00E5;
constexpr uint16_t BIFF_SST = 0x00FC;
constexpr uint16_t BIFF_LABELSST = 0x00FD;
constexpr uint16_t BIFF_EXTSST = 0x00FF;
constexpr uint16_t BIFF_TABID = 0x013D;
constexpr uint16_t BIFF_USESELFS = 0x0160;
constexpr uint16_t BIFF_DSF = 0x0161;
constexpr uint16_t BIFF_SUPBOOK = 0x01AE;
constexpr uint16_t BIFF_PROT4REV = 0x01AF;
constexpr uint16_t BIFF_REFRESHALL = 0x01B7;
constexpr uint16_t BIFF_PROT4REVPASS = 0x01BC;
constexpr uint16_t BIFF_DIMENSIONS = 0x0200;
constexpr uint16_t BIFF_BLANK = 0x0201;
constexpr uint16_t BIFF_NUMBER = 0x0203;
constexpr uint16_t BIFF_LABEL = 0x0204;
constexpr uint16_t BIFF_BOOLERR = 0x0205;
constexpr uint16_t BIFF_FORMULA_B3 = 0x0206;
constexpr uint16_t BIFF_STRING = 0x0207;
constexpr uint16_t BIFF_ROW = 0x0208;
constexpr uint16_t BIFF_BOF_B3 = 0x0209;
constexpr uint16_t BIFF_NAME_B3 = 0x0218;
constexpr uint16_t BIFF_EXTERNNAME_B3 = 0x0223;
constexpr uint16_t BIFF_DEFAULTROWHEIGHT = 0x0225;
constexpr uint16_t BIFF_FONT_B3 = 0x0231;
constexpr uint16_t BIFF_WINDOW2 = 0x023E;
constexpr uint16_t BIFF_XF_B3 = 0x0243;
constexpr uint16_t BIFF_RK = 0x027E;
constexpr uint16_t BIFF_STYLE = 0x0293;
constexpr uint16_t BIFF_FORMULA_B4 = 0x0406;
constexpr uint16_t BIFF_BOF_B4 = 0x0409;
constexpr uint16_t BIFF_FORMAT = 0x041E;         // BIFF4 to BIFF8
constexpr uint16_t BIFF_XF_B4 = 0x0443;
constexpr uint16_t BIFF_SHRFMLA = 0x04BC;
constexpr uint16_t BIFF_BOF = 0x0809;            // BIFF5 and later

// BOF version words and substream types.
constexpr uint16_t BIFF_VERSION_BIFF5 = 0x0500;
constexpr uint16_t BIFF_VERSION_BIFF8 = 0x0600;
constexpr uint16_t BIFF_BOF_GLOBALS = 0x0005;
constexpr uint16_t BIFF_BOF_WORKSHEET = 0x0010;
constexpr uint16_t BIFF_BOF_CHART = 0x0020;
constexpr uint16_t BIFF_BOF_MACRO = 0x0040;

// Largest record body: BIFF2 to BIFF5, and BIFF8.
constexpr int BIFF_MAXRECSIZE_B5 = 2080;
constexpr int BIFF_MAXRECSIZE_B8 = 8224;

// The default palette of colour indices 8 to 63, red-green-blue (0xRRGGBB): the writer's
// PALETTE record, and the reader's colours when a workbook has none. Indices 0 to 7 are fixed to
// its first eight colours.
inline constexpr uint32_t BIFF_DEFAULT_PALETTE[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xE3E3E3,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Colours by ordinal: black, 1 to 38, white (39), 40 to 63, no colour (64).
enum TExcelColor : uint8_t {
    xcBlack, xc1, xc2, xc3, xc4, xc5, xc6, xc7, xc8, xc9, xc10, xc11, xc12, xc13, xc14, xc15,
    xc16, xc17, xc18, xc19, xc20, xc21, xc22, xc23, xc24, xc25, xc26, xc27, xc28, xc29, xc30,
    xc31, xc32, xc33, xc34, xc35, xc36, xc37, xc38, xcWhite, xc40, xc41, xc42, xc43, xc44, xc45,
    xc46, xc47, xc48, xc49, xc50, xc51, xc52, xc53, xc54, xc55, xc56, xc57, xc58, xc59, xc60,
    xc61, xc62, xc63, xcNoColor
};

enum TExcelFontStyle : uint8_t { xfsBold, xfsItalic, xfsStrikeOut };
enum TExcelSubSuperscript : uint8_t { xssNone, xssSuperscript, xssSubscript };
enum TExcelUnderline : uint8_t { xulNone, xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount };

enum TTextFormat : uint8_t {
    tfGeneral, tf2Dec, tf0Dec1000, tf2Dec1000, tfPercent, tfCurrency0Dec, tfCurrency2Dec,
    tfDate, tfTime, tfText, tfUser
};
enum TCellProtection : uint8_t { cpLocked, cpHidden };
enum TCellHorizAlignment : uint8_t {
    chaGeneral, chaLeft, chaCenter, chaRight, chaFill, chaJustify, chaCenterAcross
};
enum TCellVertAlignment : uint8_t { cvaTop, cvaCenter, cvaBottom, cvaJustify };
enum TCellBorder : uint8_t { cbLeft, cbTop, cbRight, cbBottom, cbDiag };

enum TSheetOption : uint8_t { soGridlines, soRowColHeadings, soProtected };
enum TPageSetupOption : uint8_t {
    psoLeftToRight, psoPortrait, psoNoColor, psoDraftQuality, psoPrintNotes
};
enum TXLSVersion : uint8_t { xls40, xls50, xls97 };

}  // namespace korb
