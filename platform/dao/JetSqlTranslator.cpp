#include "platform/dao/JetSqlTranslator.h"

#include <QDateTime>
#include <QList>

#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/ValueCodec.h"

namespace dao {

namespace detail {

namespace {
thread_local qint64 nameComparisons = 0;
}  // namespace

bool operator==(const ParamKey& a, const ParamKey& b) {
    ++nameComparisons;
    return a.folded == b.folded;
}

size_t qHash(const ParamKey& key, size_t seed) noexcept { return qHash(key.folded, seed); }

qint64 ParamNameComparisons() { return nameComparisons; }

int TranslatedQuery::paramIndex(const QString& name) const { return byName_.value(ParamKey(name), -1); }

bool TranslatedQuery::declare(const ParamDecl& decl) {
    const ParamKey key(decl.name);
    if (byName_.contains(key)) return false;
    byName_.insert(key, int(params.size()));
    params.append(decl);
    return true;
}

}  // namespace detail

namespace {

using detail::TranslatedQuery;

struct Token {
    enum Type { Ws, Ident, Bracket, String, Number, Date, Op };
    Type type;
    QString text;  // Ident/Number/Op/Ws: as written; Bracket: the name; String: the value; Date: ISO text
};

[[noreturn]] void syntaxError(const QString& what) {
    throw DaoError(jet::SyntaxError, QStringLiteral("Syntax error in query expression '%1'.").arg(what));
}

QString parseDateLiteral(const QString& raw) {
    const QString s = raw.trimmed();
    // A two-digit year ("yy") follows the engine's window, not Qt's 1900s.
    static const char* const dateTimeFormats[] = {
        "M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP",   "M/d/yyyy H:mm:ss", "M/d/yyyy H:mm",
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd HH:mm", "M/d/yy h:mm:ss AP",
        "M/d/yy h:mm AP",      "M/d/yy H:mm:ss",     "M/d/yy H:mm",
    };
    for (const char* f : dateTimeFormats) {
        const QString format = QString::fromLatin1(f);
        const QDateTime dt = QDateTime::fromString(s, format);
        if (!dt.isValid()) continue;
        const QDate d = format.contains(QLatin1String("yyyy")) ? dt.date() : codec::withYearWindow(dt.date());
        return d.toString(QStringLiteral("yyyy-MM-dd ")) + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    static const char* const dateFormats[] = {"M/d/yyyy", "yyyy-MM-dd", "M/d/yy", "d-MMM-yyyy",
                                              "MMMM d, yyyy"};
    for (const char* f : dateFormats) {
        const QString format = QString::fromLatin1(f);
        QDate d = QDate::fromString(s, format);
        if (!d.isValid()) continue;
        if (!format.contains(QLatin1String("yyyy"))) d = codec::withYearWindow(d);
        return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    }
    static const char* const timeFormats[] = {"h:mm:ss AP", "h:mm AP", "H:mm:ss", "H:mm"};
    for (const char* f : timeFormats) {
        const QTime t = QTime::fromString(s, QString::fromLatin1(f));
        // A time alone is a time on the engine's day zero.
        if (t.isValid()) return QStringLiteral("1899-12-30 ") + t.toString(QStringLiteral("HH:mm:ss"));
    }
    syntaxError(QLatin1Char('#') + raw + QLatin1Char('#'));
}

// Characters as SQLite's tokenizer classes them, so a name we read is the name it reads.
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool startsName(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0x80;
}
bool continuesName(QChar c) { return startsName(c) || isDigit(c) || c == u'$'; }

// Texts SQLite would read otherwise than we do: it stops at a NUL, and a lone surrogate reaches
// it as "?".
void checkCharacters(const QString& s) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c.isNull()) syntaxError(s.left(i));
        if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            syntaxError(s.left(i));
        }
    }
}

QList<Token> tokenize(const QString& s) {
    checkCharacters(s);
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (isBlank(c)) {
            qsizetype j = i;
            while (j < n && isBlank(s[j])) ++j;
            out.append({Token::Ws, s.mid(i, j - i)});
            i = j;
        } else if (c == u'[') {
            const qsizetype j = s.indexOf(u']', i + 1);
            if (j < 0) syntaxError(s.mid(i));
            out.append({Token::Bracket, s.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (c == u'\'' || c == u'"') {
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += s[j++];
            }
            if (!closed) syntaxError(s.mid(i));
            out.append({Token::String, value});
            i = j + 1;
        } else if (c == u'#') {
            const qsizetype j = s.indexOf(u'#', i + 1);
            if (j < 0) syntaxError(s.mid(i));
            out.append({Token::Date, parseDateLiteral(s.mid(i + 1, j - i - 1))});
            i = j + 1;
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(s[i + 1]))) {
            qsizetype j = i;
            while (j < n && (isDigit(s[j]) || s[j] == u'.')) ++j;
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-')) ++k;
                if (k < n && isDigit(s[k])) {
                    while (k < n && isDigit(s[k])) ++k;
                    j = k;
                }
            }
            out.append({Token::Number, s.mid(i, j - i)});
            i = j;
        } else if (startsName(c)) {
            qsizetype j = i;
            while (j < n && continuesName(s[j])) ++j;
            out.append({Token::Ident, s.mid(i, j - i)});
            i = j;
        } else {
            static const char* const twoChar[] = {"<>", "<=", ">=", "!=", "==", "||"};
            QString op(c);
            for (const char* t : twoChar) {
                if (i + 1 < n && s[i] == QLatin1Char(t[0]) && s[i + 1] == QLatin1Char(t[1])) {
                    op = QString::fromLatin1(t);
                    break;
                }
            }
            // SQLite's own parameter marks would bind outside the declared list, and its comments
            // would hide the rest of a text as a second statement would.
            if (op == u"?" || op == u":" || op == u"@" || op == u"$") syntaxError(s.mid(i));
            if (i + 1 < n && ((c == u'-' && s[i + 1] == u'-') || (c == u'/' && s[i + 1] == u'*')))
                syntaxError(s.mid(i));
            out.append({Token::Op, op});
            i += op.size();
        }
    }
    return out;
}

bool isWord(const Token& t, const char* word) {
    return t.type == Token::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isOp(const Token& t, const char* op) { return t.type == Token::Op && t.text == QLatin1String(op); }

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString quoteString(const QString& value) {
    QString q = value;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool isClauseKeyword(const Token& t) {
    static const char* const words[] = {"WHERE", "ORDER", "GROUP", "HAVING", "UNION",
                                        "INNER", "LEFT",  "RIGHT", "JOIN",   "ON",
                                        "LIMIT", "OUTER", "CROSS", "FULL",   "NATURAL"};
    for (const char* w : words) {
        if (isWord(t, w)) return true;
    }
    return false;
}

// Operators that bind less than concatenation and arithmetic in SQLite: comparisons, the logical
// words and those of CASE.
bool bindsLess(const Token& t) {
    static const char* const ops[] = {"=", "==", "<>", "!=", "<", ">", "<=", ">="};
    static const char* const words[] = {"AND",     "OR",   "NOT",   "IS",     "IN",     "BETWEEN",
                                        "LIKE",    "GLOB", "MATCH", "REGEXP", "ESCAPE", "ISNULL",
                                        "NOTNULL", "THEN", "ELSE",  "WHEN",   "END"};
    for (const char* o : ops) {
        if (isOp(t, o)) return true;
    }
    for (const char* w : words) {
        if (isWord(t, w)) return true;
    }
    return false;
}

bool isNameToken(const Token& t) { return t.type == Token::Ident || t.type == Token::Bracket; }

}  // namespace

bool JetSqlTranslator::parseParamType(const QString& typeName, ParamType& out) {
    const QString t = typeName.trimmed().toLower();
    static const struct {
        const char* name;
        ParamType type;
    } table[] = {
        {"long", ParamType::Long},       {"integer", ParamType::Long},      {"int", ParamType::Long},
        {"short", ParamType::Long},      {"byte", ParamType::Long},         {"counter", ParamType::Long},
        {"string", ParamType::Text},     {"text", ParamType::Text},         {"char", ParamType::Text},
        {"varchar", ParamType::Text},    {"memo", ParamType::Text},         {"longtext", ParamType::Text},
        {"value", ParamType::Text},      {"date", ParamType::Date},         {"datetime", ParamType::Date},
        {"time", ParamType::Date},       {"bit", ParamType::Boolean},       {"yesno", ParamType::Boolean},
        {"boolean", ParamType::Boolean}, {"logical", ParamType::Boolean},   {"double", ParamType::Double},
        {"single", ParamType::Double},   {"float", ParamType::Double},      {"real", ParamType::Double},
        {"currency", ParamType::Double}, {"ieeedouble", ParamType::Double}, {"ieeesingle", ParamType::Double},
        {"numeric", ParamType::Double},  {"decimal", ParamType::Double},
    };
    for (const auto& e : table) {
        if (t == QLatin1String(e.name)) {
            out = e.type;
            return true;
        }
    }
    return false;
}

namespace {

// One statement's translation, a phase at a time: the PARAMETERS head, the statement's own tokens
// and its kind, the select structure, the LIKE ranges, each token's text, and the marks.
class Translation {
public:
    Translation(const QString& jetSql, const JetSqlTranslator::TextColumnFn& isTextColumn, int maxMarks)
        : jetSql_(jetSql), isTextColumn_(isTextColumn), maxMarks_(maxMarks), tokens_(tokenize(jetSql)) {}

    TranslatedQuery run() {
        findStatement(readParameters());
        readKind();
        if (q_.kind == TranslatedQuery::Kind::Select) readSelect();
        findLikeRanges();
        writeTokens();
        writeMarks();
        q_.sql = join(0, sig_.size());
        if (!limit_.isEmpty()) q_.sql += QStringLiteral(" LIMIT ") + limit_;
        if (q_.kind == TranslatedQuery::Kind::Select && fromEnd_ > 0) {
            q_.selectList = join(listBegin_, listEnd_);
            q_.fromClause = join(fromBegin_, fromEnd_);
            q_.tail = join(fromEnd_, sig_.size());
            if (!limit_.isEmpty()) q_.tail += QStringLiteral(" LIMIT ") + limit_;
        }
        return std::move(q_);
    }

private:
    // A LIKE over a text column of the one table, which gains a range on its pattern's literal prefix.
    struct LikeRange {
        qsizetype lhs;       // first token of the column reference
        qsizetype patBegin;  // the pattern's tokens
        qsizetype patEnd;
        QString column;
    };

    qsizetype skipWs(qsizetype p) const {
        while (p < tokens_.size() && tokens_[p].type == Token::Ws) ++p;
        return p;
    }

    // The k-th significant token of the statement; a blank before and after them.
    const Token& S(qsizetype k) const {
        static const Token none{Token::Ws, QString()};
        return (k >= 0 && k < sig_.size()) ? tokens_[sig_[k]] : none;
    }

    // The head, "PARAMETERS [name] type, ...;": declares each. Returns the token after it.
    qsizetype readParameters() {
        qsizetype pos = skipWs(0);
        if (pos >= tokens_.size() || !isWord(tokens_[pos], "PARAMETERS")) return pos;
        ++pos;
        while (true) {
            pos = skipWs(pos);
            if (pos >= tokens_.size() || !isNameToken(tokens_[pos])) syntaxError(jetSql_);
            detail::ParamDecl decl;
            decl.name = tokens_[pos].text.trimmed();
            ++pos;
            QString typeName;
            while (pos < tokens_.size() && !isOp(tokens_[pos], ",") && !isOp(tokens_[pos], ";")) {
                if (tokens_[pos].type == Token::Ident && typeName.isEmpty()) typeName = tokens_[pos].text;
                ++pos;
            }
            if (pos >= tokens_.size()) syntaxError(jetSql_);
            if (!JetSqlTranslator::parseParamType(typeName, decl.type)) syntaxError(typeName);
            if (!q_.declare(decl)) syntaxError(decl.name);
            if (isOp(tokens_[pos++], ";")) return pos;
        }
    }

    // The significant tokens of the one statement that starts at begin.
    void findStatement(qsizetype begin) {
        qsizetype end = tokens_.size();
        // A closing ";" and blanks end the statement.
        while (end > begin && (tokens_[end - 1].type == Token::Ws || isOp(tokens_[end - 1], ";"))) --end;
        for (qsizetype i = begin; i < end; ++i) {
            if (tokens_[i].type != Token::Ws) sig_.append(i);
        }
        if (sig_.isEmpty()) syntaxError(jetSql_);
        for (qsizetype k = 0; k < sig_.size(); ++k) {
            if (isOp(tokens_[sig_[k]], ";")) syntaxError(jetSql_);  // one statement only
        }
        removed_.fill(false, tokens_.size());
    }

    // The statement's kind, and the "*" of "DELETE *" / "DELETE t.*" dropped.
    void readKind() {
        const Token& first = S(0);
        if (isWord(first, "SELECT"))
            q_.kind = TranslatedQuery::Kind::Select;
        else if (isWord(first, "INSERT"))
            q_.kind = TranslatedQuery::Kind::Insert;
        else if (isWord(first, "UPDATE"))
            q_.kind = TranslatedQuery::Kind::Update;
        else if (isWord(first, "DELETE"))
            q_.kind = TranslatedQuery::Kind::Delete;
        if (q_.kind != TranslatedQuery::Kind::Delete) return;
        if (isOp(S(1), "*")) {
            removed_[sig_[1]] = true;
        } else if (isNameToken(S(1)) && isOp(S(2), ".") && isOp(S(3), "*")) {
            removed_[sig_[1]] = removed_[sig_[2]] = removed_[sig_[3]] = true;
        }
    }

    // The select structure at nesting depth 0: its words before the list (TOP becomes a LIMIT), the
    // list, the FROM target and whether the rows are those of one table.
    void readSelect() {
        bool distinct = false;
        qsizetype k = 1;
        while (true) {
            if (isWord(S(k), "DISTINCT")) {
                distinct = true;
                ++k;
            } else if (isWord(S(k), "DISTINCTROW")) {
                // Rows of one table are distinct already; the result stays updatable.
                removed_[sig_[k]] = true;
                ++k;
            } else if (isWord(S(k), "ALL")) {
                ++k;
            } else if (isWord(S(k), "TOP")) {
                if (S(k + 1).type != Token::Number || isWord(S(k + 2), "PERCENT")) syntaxError(jetSql_);
                limit_ = S(k + 1).text;
                removed_[sig_[k]] = removed_[sig_[k + 1]] = true;
                k += 2;
            } else {
                break;
            }
        }
        listBegin_ = k;
        int depth = 0;
        qsizetype fromAt = -1;
        for (qsizetype m = k; m < sig_.size(); ++m) {
            if (isOp(S(m), "("))
                ++depth;
            else if (isOp(S(m), ")"))
                --depth;
            else if (depth == 0 && isWord(S(m), "FROM")) {
                fromAt = m;
                break;
            }
        }
        if (fromAt >= 0) readFrom(fromAt);
        q_.singleTable = fromEnd_ > 0 && !multi_ && !distinct && plainList();
    }

    // The FROM target after fromAt: one table with its alias, or more than one table's rows.
    void readFrom(qsizetype fromAt) {
        listEnd_ = fromAt;
        fromBegin_ = fromAt + 1;
        qsizetype m = fromBegin_;
        if (!isNameToken(S(m))) {
            multi_ = true;  // a subquery or something else in FROM
        } else {
            q_.table = S(m).text;
            ++m;
            if (isWord(S(m), "AS")) ++m;
            if (S(m).type == Token::Ident && !isClauseKeyword(S(m))) {
                alias_ = S(m).text;
                ++m;
            } else if (S(m).type == Token::Bracket) {
                alias_ = S(m).text;
                ++m;
            }
            fromEnd_ = m;
            if (isOp(S(m), ",") || isOp(S(m), ".") || isWord(S(m), "JOIN") || isWord(S(m), "INNER") ||
                isWord(S(m), "LEFT") || isWord(S(m), "RIGHT") || isWord(S(m), "CROSS") ||
                isWord(S(m), "FULL") || isWord(S(m), "NATURAL") || isOp(S(m), "(")) {
                multi_ = true;
            }
        }
        int d = 0;
        for (qsizetype t = fromEnd_ < 0 ? fromBegin_ : fromEnd_; t < sig_.size(); ++t) {
            if (isOp(S(t), "("))
                ++d;
            else if (isOp(S(t), ")"))
                --d;
            else if (d == 0 && (isWord(S(t), "GROUP") || isWord(S(t), "HAVING") || isWord(S(t), "UNION") ||
                                isWord(S(t), "EXCEPT") || isWord(S(t), "INTERSECT"))) {
                multi_ = true;
            }
        }
    }

    // Whether the select list is plain column references ("*", "c", "t.c", "t.*").
    bool plainList() const {
        if (listEnd_ <= listBegin_) return false;
        qsizetype m = listBegin_;
        while (m < listEnd_) {
            if (isOp(S(m), "*")) {
                ++m;
            } else if (isNameToken(S(m))) {
                ++m;
                if (isOp(S(m), ".")) {
                    ++m;
                    if (!isOp(S(m), "*") && !isNameToken(S(m))) return false;
                    ++m;
                }
            } else {
                return false;
            }
            if (m < listEnd_) {
                if (!isOp(S(m), ",")) return false;
                ++m;
            }
        }
        return true;
    }

    // The end of the pattern that starts at token b: it runs to the first operator at its own level
    // that binds less than concatenation and arithmetic, as SQLite reads it, so "[p] & '*'" is one
    // pattern. -1 when the range cannot be added: the pattern holds more than literals, declared
    // parameters and those operators, or the LIKE is the operand of a comparison or an ESCAPE.
    qsizetype patternEnd(qsizetype b) const {
        int depth = 0;
        qsizetype e = b;
        for (; e < sig_.size(); ++e) {
            const Token& t = S(e);
            if (isOp(t, "(")) {
                if (isWord(S(e + 1), "SELECT")) return -1;
                ++depth;
                continue;
            }
            if (isOp(t, ")")) {
                if (depth == 0) break;
                --depth;
                continue;
            }
            if (depth == 0 && (isClauseKeyword(t) || isOp(t, ",") || isOp(t, ";") || bindsLess(t))) break;
            const bool operand = t.type == Token::String || t.type == Token::Number ||
                                 (t.type == Token::Bracket && q_.paramIndex(t.text) >= 0);
            const bool arithmetic = isOp(t, "&") || isOp(t, "||") || isOp(t, "+") || isOp(t, "-") ||
                                    isOp(t, "*") || isOp(t, "/") || isOp(t, "%") || isWord(t, "MOD");
            if (!operand && !arithmetic) return -1;
        }
        if (e == b) return -1;
        const Token& stop = S(e);
        const bool endsTerm = e >= sig_.size() || isOp(stop, ")") || isWord(stop, "AND") ||
                              isWord(stop, "OR") || isClauseKeyword(stop) || isOp(stop, ";") ||
                              isWord(stop, "THEN") || isWord(stop, "ELSE") || isWord(stop, "WHEN") ||
                              isWord(stop, "END");
        return endsTerm ? e : -1;
    }

    // LIKE over a text column of the one table: each gets a range on its literal prefix so an index
    // serves it.
    void findLikeRanges() {
        if (q_.kind != TranslatedQuery::Kind::Select || fromEnd_ <= 0 || multi_ || !isTextColumn_) return;
        QList<bool> sub;  // open parentheses: true when they hold a subquery
        for (qsizetype k = fromEnd_; k < sig_.size(); ++k) {
            if (isOp(S(k), "(")) {
                sub.append(isWord(S(k + 1), "SELECT"));
                continue;
            }
            if (isOp(S(k), ")")) {
                if (!sub.isEmpty()) sub.removeLast();
                continue;
            }
            if (!isWord(S(k), "LIKE") || sub.contains(true)) continue;
            const qsizetype patEnd = patternEnd(k + 1);
            if (patEnd < 0) continue;
            if (!isNameToken(S(k - 1)) || isWord(S(k - 1), "NOT")) continue;
            qsizetype lhs = k - 1;
            QString qualifier;
            if (isOp(S(k - 2), ".") && isNameToken(S(k - 3))) {
                qualifier = S(k - 3).text;
                lhs = k - 3;
            }
            const Token& before = S(lhs - 1);
            const bool boundary = isWord(before, "WHERE") || isWord(before, "AND") || isWord(before, "OR") ||
                                  isWord(before, "NOT") || isOp(before, "(") || isWord(before, "HAVING") ||
                                  isWord(before, "ON");
            if (!boundary) continue;
            if (!qualifier.isEmpty() && qualifier.compare(q_.table, Qt::CaseInsensitive) != 0 &&
                qualifier.compare(alias_, Qt::CaseInsensitive) != 0) {
                continue;
            }
            const QString column = S(k - 1).text;
            if (S(k - 1).type == Token::Bracket && qualifier.isEmpty() && q_.paramIndex(column) >= 0)
                continue;
            if (!isTextColumn_(q_.table, column)) continue;
            QString colText = quoteIdent(column);
            if (!qualifier.isEmpty()) colText = quoteIdent(qualifier) + QLatin1Char('.') + colText;
            likeRanges_.append({lhs, k + 1, patEnd, colText});
            k = patEnd - 1;
        }
    }

    // Each token's text in SQLite's dialect; a declared parameter's place is noted, its mark
    // numbered by writeMarks.
    void writeTokens() {
        out_.resize(tokens_.size());
        paramAt_.fill(-1, tokens_.size());
        for (qsizetype k = 0; k < sig_.size(); ++k) {
            const qsizetype i = sig_[k];
            if (removed_[i]) continue;
            const Token& t = tokens_[i];
            QString text;
            switch (t.type) {
                case Token::Bracket: {
                    const int p = q_.paramIndex(t.text);
                    if (p >= 0 && !isOp(S(k - 1), ".")) {
                        q_.params[p].used = true;
                        paramAt_[i] = p;
                    } else {
                        text = quoteIdent(t.text);
                    }
                    break;
                }
                case Token::String:
                case Token::Date:
                    text = quoteString(t.text);
                    break;
                case Token::Ident:
                    if ((isWord(t, "TRUE") || isWord(t, "FALSE")) && !isOp(S(k - 1), ".") &&
                        !isOp(S(k + 1), "(")) {
                        text = isWord(t, "TRUE") ? QStringLiteral("1") : QStringLiteral("0");
                    } else if (isWord(t, "MOD")) {
                        text = QStringLiteral("%");
                    } else {
                        text = t.text;
                    }
                    break;
                case Token::Op:
                    text = t.text == u"&" ? QStringLiteral("||") : t.text;
                    break;
                default:
                    text = t.text;
                    break;
            }
            out_[i] = text;
        }
    }

    // Tokens sig[fromSig] .. sig[toSig - 1] as written, with the blanks between them.
    QString join(qsizetype fromSig, qsizetype toSig) const {
        QString s;
        if (fromSig >= toSig) return s;
        const qsizetype a = sig_[fromSig];
        const qsizetype b = sig_[toSig - 1];
        bool blank = false;  // a blank was just written: removed words leave no double blanks
        for (qsizetype i = a; i <= b; ++i) {
            if (tokens_[i].type == Token::Ws) {
                if (!blank) s += QLatin1Char(' ');
                blank = true;
            } else if (!removed_[i]) {
                s += out_[i];
                blank = false;
            }
        }
        return s.trimmed();
    }

    int marksIn(qsizetype fromSig, qsizetype toSig) const {
        int n = 0;
        for (qsizetype k = fromSig; k < toSig; ++k) n += paramAt_[sig_[k]] >= 0 ? 1 : 0;
        return n;
    }

    QString mark(int p) {
        q_.marks.append(p);
        return QStringLiteral("?");
    }

    // The pattern of a range once more, with marks of its own.
    QString copyOf(const LikeRange& r) {
        QList<std::pair<qsizetype, QString>> own;
        for (qsizetype k = r.patBegin; k < r.patEnd; ++k) {
            const qsizetype i = sig_[k];
            if (paramAt_[i] < 0) continue;
            own.append({i, out_[i]});
            out_[i] = mark(paramAt_[i]);
        }
        const QString copy = join(r.patBegin, r.patEnd);
        for (const auto& [i, text] : own) out_[i] = text;
        return copy;
    }

    // Every mark is a plain "?", bound by its place in the text; a pattern's copies in an index range
    // are marks of their own. SQLite looks each numbered mark ("?12") up in a list of all marks while
    // it compiles, so that a search text of thousands of words took time growing with the square of
    // its words. A range is only a help: a statement that would need more marks than the connection
    // takes goes without its ranges.
    void writeMarks() {
        qint64 needed = marksIn(0, sig_.size());
        for (const LikeRange& r : likeRanges_) needed += 2 * marksIn(r.patBegin, r.patEnd);
        if (needed > maxMarks_) likeRanges_.clear();
        qsizetype nextRange = 0;
        for (qsizetype k = 0; k < sig_.size(); ++k) {
            const qsizetype i = sig_[k];
            if (paramAt_[i] >= 0) out_[i] = mark(paramAt_[i]);
            if (nextRange < likeRanges_.size() && likeRanges_[nextRange].patEnd - 1 == k) {
                const LikeRange& r = likeRanges_[nextRange++];
                const QString low = copyOf(r);
                const QString high = copyOf(r);
                out_[sig_[r.lhs]].prepend(QLatin1Char('('));
                out_[i] += QStringLiteral(" AND %1 >= klv_likelo(%2) AND %1 < klv_likehi(%3))")
                               .arg(r.column, low, high);
            }
        }
    }

    const QString& jetSql_;
    const JetSqlTranslator::TextColumnFn& isTextColumn_;
    const int maxMarks_;
    const QList<Token> tokens_;
    TranslatedQuery q_;
    QList<qsizetype> sig_;  // the significant tokens of the statement
    QList<bool> removed_;   // tokens dropped from the output
    QString limit_;         // TOP's count
    qsizetype listBegin_ = -1, listEnd_ = -1, fromBegin_ = -1, fromEnd_ = -1;
    bool multi_ = false;  // the rows are not those of one table
    QString alias_;
    QList<LikeRange> likeRanges_;
    QList<QString> out_;  // each token's text
    QList<int> paramAt_;  // each token's declared parameter, or -1
};

}  // namespace

TranslatedQuery JetSqlTranslator::translate(const QString& jetSql, const TextColumnFn& isTextColumn,
                                            int maxMarks) {
    return Translation(jetSql, isTextColumn, maxMarks).run();
}

}  // namespace dao
