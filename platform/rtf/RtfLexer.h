#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <cstdint>

// Tokens of the RTF byte stream. The lexer never allocates and never reads past
// the input; numbers and \bin lengths are clamped so malformed input stays bounded.
namespace rtf {

// Control words the parser acts on; every other word is Unknown and ignored.
enum class Kw : std::uint8_t {
    Unknown,
    // destinations
    Rtf,
    FontTable,
    ColorTable,
    SkipDest,
    ListText,
    Pn,
    Upr,
    Ud,
    ListTable,
    List,
    ListLevel,
    LevelText,
    ListOverrideTable,
    ListOverride,
    LfoLevel,
    NestTableProps,
    FldInst,
    StyleSheet,
    FAlt,
    Pict,
    ShpPict,   // holds a \pict: read, although starred
    LostDest,  // content the document has no place for (headers, footnotes ...): skipped, the load is lossy
    // text and breaks
    Par,
    Line,
    Tab,
    Page,
    Sect,
    Column,
    Row,
    NestRow,
    Cell,
    NestCell,
    U,
    Uc,
    Bin,
    Emdash,
    Endash,
    Emspace,
    Enspace,
    Qmspace,
    Bullet,
    Lquote,
    Rquote,
    Ldblquote,
    Rdblquote,
    Zwj,
    Zwnj,
    // document
    Ansi,
    Mac,
    Pc,
    Pca,
    Ansicpg,
    Deff,
    // font and colour tables
    F,
    Fcharset,
    Cpg,
    Fnil,
    Froman,
    Fswiss,
    Fmodern,
    Fscript,
    Fdecor,
    Ftech,
    Fbidi,
    Fprq,
    Red,
    Green,
    Blue,
    // character formats
    Plain,
    B,
    I,
    Ul,
    UlNone,
    Strike,
    Cf,
    Fs,
    V,
    Super,
    Sub,
    NoSuperSub,
    Up,
    Dn,
    Caps,
    SmallCaps,
    ChCbPat,
    Highlight,
    RtlCh,
    LtrCh,
    Field,
    // paragraph formats
    Pard,
    Ql,
    Qr,
    Qc,
    Qj,
    Li,
    Ri,
    Fi,
    Ls,
    Ilvl,
    Sb,
    Sa,
    Sl,
    SlMult,
    Tx,
    Tqr,
    Tqc,
    Tqdec,
    PageBB,
    RtlPar,
    LtrPar,
    CbPat,
    S,
    OtherStyle,  // \cs, \ds, \ts: a style sheet entry that is not a paragraph style
    OutlineLevel,
    // tables
    Trowd,
    Cellx,
    InTbl,
    Itap,
    ClCbPat,
    RowBorder,
    CellBorder,
    BorderNone,
    // pictures
    PngBlip,
    JpegBlip,
    PicW,
    PicH,
    PicWGoal,
    PicHGoal,
    PicScaleX,
    PicScaleY,
    // formats the document has no place for: the load is lossy
    Lost,
    LostIfSet,  // unless its value is 0
    Cols,       // more than one column
    // list table
    ListId,
    LevelNfc,
    LevelStartAt,
    LevelNoRestart,
    ListOverrideStartAt,
    // legacy bullets and numbering
    PnLvlBlt,
    PnLvlBody,
    PnDec,
    PnUcLtr,
    PnLcLtr,
    PnUcRm,
    PnLcRm,
};

// The word for a control-word name (letters only, case-sensitive as RTF is).
Kw LookupKeyword(QByteArrayView name);

struct Token {
    enum Type : std::uint8_t { End, GroupStart, GroupEnd, Word, Symbol, Hex, Text, HighText };
    Type type = End;
    Kw kw = Kw::Unknown;
    bool hasParam = false;
    char symbol = 0;
    unsigned char hex = 0;
    int param = 0;
    const char* text = nullptr;  // Text: printable ASCII and tabs; HighText: bytes >= 0x80; \bin: its data
    qsizetype size = 0;
};

// Whether the text is RTF: it begins with "{\rtf". Anything else is plain text.
bool IsRtf(QByteArrayView data);
bool IsRtf(QStringView text);

class RtfLexer {
public:
    // Numbers are clamped to this magnitude, beyond what any RTF value needs.
    static constexpr int kMaxParam = 1'000'000'000;

    explicit RtfLexer(QByteArrayView in) : p_(in.data()), end_(in.data() + in.size()) {}

    qsizetype remaining() const { return end_ - p_; }

    void next(Token& t) {
        for (;;) {
            if (p_ >= end_) {
                t.type = Token::End;
                return;
            }
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '{') {
                ++p_;
                t.type = Token::GroupStart;
                return;
            }
            if (c == '}') {
                ++p_;
                t.type = Token::GroupEnd;
                return;
            }
            if (c == '\\') {
                if (control(t)) return;
                continue;
            }
            if (c >= 0x80) {
                const char* s = p_;
                while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80) ++p_;
                t.type = Token::HighText;
                t.text = s;
                t.size = p_ - s;
                return;
            }
            if (c < 0x20 && c != '\t') {  // line ends and other controls are not text in RTF
                ++p_;
                continue;
            }
            const char* s = p_;
            while (p_ < end_) {
                const unsigned char d = static_cast<unsigned char>(*p_);
                if ((d < 0x20 && d != '\t') || d >= 0x7F || d == '\\' || d == '{' || d == '}') break;
                ++p_;
            }
            if (p_ == s) {  // DEL
                ++p_;
                continue;
            }
            t.type = Token::Text;
            t.text = s;
            t.size = p_ - s;
            return;
        }
    }

private:
    static bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
    static int hexValue(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads one control word or symbol after a backslash; false when it produced
    // no token (a lone backslash at the end, a malformed \').
    bool control(Token& t) {
        ++p_;  // backslash
        if (p_ >= end_) return false;
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (!isLetter(c)) {
            ++p_;
            if (c == '\'') {
                int value = 0, digits = 0;
                while (digits < 2 && p_ < end_) {
                    const int h = hexValue(static_cast<unsigned char>(*p_));
                    if (h < 0) break;
                    value = value * 16 + h;
                    ++digits;
                    ++p_;
                }
                if (digits == 0) return false;
                t.type = Token::Hex;
                t.hex = static_cast<unsigned char>(value);
                return true;
            }
            t.type = Token::Symbol;
            t.symbol = static_cast<char>(c);
            return true;
        }
        const char* name = p_;
        while (p_ < end_ && isLetter(static_cast<unsigned char>(*p_))) ++p_;
        t.type = Token::Word;
        t.kw = LookupKeyword(QByteArrayView(name, p_ - name));
        t.hasParam = false;
        t.param = 0;
        if (p_ < end_ && (*p_ == '-' || isDigit(static_cast<unsigned char>(*p_)))) {
            const bool negative = *p_ == '-';
            if (negative) ++p_;
            std::int64_t value = 0;
            bool any = false;
            while (p_ < end_ && isDigit(static_cast<unsigned char>(*p_))) {
                if (value < kMaxParam) value = value * 10 + (*p_ - '0');
                any = true;
                ++p_;
            }
            if (value > kMaxParam) value = kMaxParam;
            t.hasParam = any;
            t.param = static_cast<int>(negative ? -value : value);
        }
        if (p_ < end_ && *p_ == ' ') ++p_;  // the delimiting blank belongs to the word
        if (t.kw == Kw::Bin) {
            // Binary data is not RTF text: step over it, never past the end. The
            // token points at it, for a picture.
            const qsizetype n = t.param > 0 ? qMin<qsizetype>(t.param, remaining()) : 0;
            t.text = p_;
            t.size = n;
            p_ += n;
        }
        return true;
    }

    const char* p_;
    const char* end_;
};

}  // namespace rtf
