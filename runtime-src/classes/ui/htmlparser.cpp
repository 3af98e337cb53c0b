/*
 * Splits a rich text into a flat list of nodes and can write that list back as text. parseHtml
 * drops the old nodes, runs tokenize and closes the list with a terminator record. tokenize emits
 * content and comments through appendTextNode and hands tags to parseTag, which fills in name,
 * number and text and may have the attributes parsed. A finished node goes to onHtmlNode, whose
 * false ends the parse. Nodes are plain bytes in one block that may move, so the code passes
 * indexes and fetches pointers afresh, and cleanHtmlNode frees what a node owns.
 */
#include "ui/htmlparser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cocos2d.h"

namespace {

struct TagEntry {
    const char* name;
    int number;
};

// Consulted for every start and end tag: their content runs to the closing tag.
struct RawTextTag {
    const char* name;
    const char* closing;
};
// The position in this table matters: lookUpRawTextTag returns it plus one (STYLE gives 2), and
// tokenize subtracts the one again to find the closing text.
const RawTextTag kRawTextTags[] = {
    {"SCRIPT", "</script>"},
    {"STYLE", "</style>"},
    {"TEXTAREA", "</textarea>"},
};

// Consulted through identifyHtmlTag, for start tags only.
const TagEntry kStartTags[] = {
    {"A", HtmlParser::TAG_A},           {"IMG", HtmlParser::TAG_IMG},     {"META", HtmlParser::TAG_META},
    {"BODY", HtmlParser::TAG_BODY},     {"TITLE", HtmlParser::TAG_TITLE}, {"FRAME", HtmlParser::TAG_FRAME},
    {"IFRAME", HtmlParser::TAG_IFRAME}, {"BR", HtmlParser::TAG_BR},       {"FONT", HtmlParser::TAG_FONT},
    {"ITEM", HtmlParser::TAG_ITEM},     {"P", HtmlParser::TAG_P},         {"F", HtmlParser::TAG_F},
    {"PIC", HtmlParser::TAG_PIC},
};

// Line-break contents are shared, never copied and never freed.
char kLineFeed[] = "\n";
char kReturn[] = "\r";
char kReturnLineFeed[] = "\r\n";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isQuote(char c) { return c == '\'' || c == '"'; }

// Folds ASCII letters only and does not depend on the locale, so the bytes of multi-byte UTF-8
// characters compare unchanged. The unsigned cast keeps bytes above 127 from turning negative.
int lowerByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
}

bool equalsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (lowerByte(*a) != lowerByte(*b)) return false;
    }
    // Both texts must end together, otherwise "P" would match "PIC".
    return *a == *b;
}

// The characters of what at p; fails when the text ends first.
bool matchAt(const char* p, const char* what, bool ignoreCase)
{
    for (; *what; ++p, ++what) {
        if (!*p) return false;
        if (ignoreCase ? lowerByte(*p) != lowerByte(*what) : *p != *what) return false;
    }
    return true;
}

const char* findText(const char* from, const char* what, bool ignoreCase)
{
    for (const char* p = from; *p; ++p) {
        if (matchAt(p, what, ignoreCase)) return p;
    }
    return nullptr;
}

// findText (exact) for a search that only moves forward in one text: once it
// failed from a position it fails from every later one without a scan, so a
// text full of openers that are never closed is read once, not once each.
const char* findTextOnward(const char* from, const char* what, const char*& missingFrom)
{
    // The remembered position is valid for one search text within one input, which is why tokenize
    // keeps a separate one for comment ends and for CDATA ends.
    if (missingFrom && from >= missingFrom) return nullptr;
    const char* found = findText(from, what, false);
    if (!found) missingFrom = from;
    return found;
}

// The first '>' outside quotes from `from` (both quote flags start clear),
// never past end: the tag's own '>'.
const char* findTagEnd(const char* from, const char* end)
{
    bool inSingle = false;
    bool inDouble = false;
    for (const char* p = from; p < end; ++p) {
        if (*p == '\'')
            inSingle = !inSingle;
        else if (*p == '"')
            inDouble = !inDouble;
        else if (*p == '>' && !inSingle && !inDouble)
            return p;
    }
    // With no such '>' the whole range counts as the tag, so callers can subtract pointers without
    // checking for null.
    return end;
}

int lookUpStartTag(const char* name)
{
    for (const TagEntry& e : kStartTags) {
        if (equalsNoCase(e.name, name)) return e.number;
    }
    return 0;
}

int lookUpRawTextTag(const char* name)
{
    // The result is the index plus one, leaving 0 free to mean that the tag has no raw content.
    for (size_t i = 0; i < std::size(kRawTextTags); ++i) {
        if (equalsNoCase(kRawTextTags[i].name, name)) return static_cast<int>(i) + 1;
    }
    return 0;
}

// Copies a piece that need not be terminated and adds the NUL. Length 0 gives an allocated empty
// string, so null means only that memory ran out. The caller frees the copy with std::free.
char* copyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) {
        cocos2d::log("HtmlParser: cannot copy a text of %zu bytes", length);
        return nullptr;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* concatText(const char* prefix, const std::string& text)
{
    const size_t prefixLength = std::strlen(prefix);
    auto* joined = static_cast<char*>(std::malloc(prefixLength + text.size() + 1));
    if (!joined) {
        cocos2d::log("HtmlParser: cannot copy a name of %zu bytes", prefixLength + text.size());
        return nullptr;
    }
    std::memcpy(joined, prefix, prefixLength);
    std::memcpy(joined + prefixLength, text.data(), text.size());
    joined[prefixLength + text.size()] = '\0';
    return joined;
}

// Counts from the bytes in the buffer, not from m_nAttributeCount, so it is right while entries
// are still being appended and is 0 for a null node or one without a buffer.
int attributeEntries(const HtmlNode* node)
{
    if (!node || !node->m_pAttributes) return 0;
    return node->m_pAttributes->getDataSize() / static_cast<int>(sizeof(HtmlAttribute));
}

// The pointer leads into the node's buffer and holds only until that buffer grows, shrinks or is
// freed.
HtmlAttribute* attributeAt(const HtmlNode* node, int index)
{
    if (index < 0 || index >= attributeEntries(node)) return nullptr;
    return reinterpret_cast<HtmlAttribute*>(node->m_pAttributes->getData()) + index;
}

// One token of an attribute text: a name or value, or the marker of a '='.
struct AttributeToken {
    std::string text;
    // A flag of its own keeps a quoted "=" apart from the separator: the quoted one is a token
    // with the text "=", the separator has this set and no text.
    bool equals = false;
};

// Splits at spaces and '=' outside quotes and strips one matching pair of quotes. `a="x y" b`
// gives four tokens: a, the '=' marker, x y, and b.
std::vector<AttributeToken> tokenizeAttributes(const char* text)
{
    std::vector<AttributeToken> tokens;
    const char* start = nullptr;
    auto endToken = [&](const char* stop) {
        if (!start) return;
        std::string token(start, static_cast<size_t>(stop - start));
        // The size check leaves a lone quote character as it is; without it that one character
        // would count as both opening and closing quote.
        if (token.size() >= 2 && isQuote(token.front()) && token.back() == token.front())
            token = token.substr(1, token.size() - 2);
        tokens.push_back({std::move(token), false});
        start = nullptr;
    };
    bool inSingle = false;
    bool inDouble = false;
    const char* p = text;
    for (; *p; ++p) {
        if (isQuote(*p)) {
            if (*p == '\'')
                inSingle = !inSingle;
            else
                inDouble = !inDouble;
            // The opening quote belongs to the token, so endToken can later see the pair and strip
            // it.
            if (!start) start = p;
            // A closing quote ends its token, the quote included.
            if (!inSingle && !inDouble && !isSpace(p[1])) endToken(p + 1);
        } else if (!inSingle && !inDouble && (isSpace(*p) || *p == '=')) {
            // Without an open token this does nothing, so a run of spaces produces no empty
            // tokens.
            endToken(p);
            if (*p == '=') tokens.push_back({std::string(), true});
        } else if (!start) {
            start = p;
        }
    }
    // The last token has no space or '=' after it to end it; an unclosed quote also ends here,
    // with its opening quote kept.
    endToken(p);
    return tokens;
}

} // namespace

HtmlParser::HtmlParser() = default;

HtmlParser::~HtmlParser()
{
    cleanHtmlNodes();
    ++m_nGeneration;
}

// The terminator is not counted: three nodes and the terminator are 4 records, giving 3. An empty
// block gives -1, so callers must expect a negative count before the first parse. While a parse
// runs there is no terminator yet, and the result is the index of the newest node.
int HtmlParser::getHtmlNodeCount() const { return m_nodes.getDataSize() / static_cast<int>(sizeof(HtmlNode)) - 1; }

HtmlNode* HtmlParser::getHtmlNode(int index) const
{
    // An index equal to the count is allowed: it is the terminator after a parse, and the node
    // just appended during one.
    if (index < 0 || index > getHtmlNodeCount()) return nullptr;
    return reinterpret_cast<HtmlNode*>(m_nodes.getData()) + index;
}

void HtmlParser::cleanHtmlNodes()
{
    // The terminator too: a script may have cloned into it.
    const int records = getHtmlNodeCount() + 1;
    for (int i = 0; i < records; ++i) cleanHtmlNode(getHtmlNode(i));
    m_nodes.release();
    // Pointers into the old block are dead from here on; the raised number differs from one
    // remembered before.
    ++m_nGeneration;
}

// Returns an index, not a pointer, because the next append may move the block. The byte offset of
// the new record divided by the record size is that index; -1 means no room.
int HtmlParser::appendNode()
{
    HtmlNode blank;
    blank.m_nType = HtmlNode::NODE_NEW;
    const int offset = m_nodes.append(&blank, static_cast<int>(sizeof blank));
    if (offset < 0) {
        cocos2d::log("HtmlParser::parseHtml: no room for another node, parse stopped");
        return -1;
    }
    return offset / static_cast<int>(sizeof(HtmlNode));
}

void HtmlParser::appendTerminator()
{
    HtmlNode terminator;
    if (m_nodes.append(&terminator, static_cast<int>(sizeof terminator)) < 0) {
        // Without its terminator the list would count its last node as one.
        cocos2d::log("HtmlParser::parseHtml: no room for the terminator, node list dropped");
        cleanHtmlNodes();
    }
}

void HtmlParser::setNodeText(int index, const char* text, size_t length, int flags)
{
    // The node must be a fresh one: its text pointer is overwritten without being freed. Single
    // line breaks point at the shared arrays and leave NODE_FLAG_OWNS_TEXT clear, which keeps
    // cleanHtmlNode from passing them to std::free.
    HtmlNode* node = getHtmlNode(index);
    node->m_nFlags |= flags;
    if (length == 1 && text[0] == '\n') {
        node->m_pText = kLineFeed;
    } else if (length == 1 && text[0] == '\r') {
        node->m_pText = kReturn;
    } else if (length == 2 && text[0] == '\r' && text[1] == '\n') {
        node->m_pText = kReturnLineFeed;
    } else {
        node->m_pText = copyText(text, length);
        if (node->m_pText) node->m_nFlags |= HtmlNode::NODE_FLAG_OWNS_TEXT;
    }
}

bool HtmlParser::appendTextNode(int type, const char* text, size_t length, int flags)
{
    const int index = appendNode();
    if (index < 0) return false;
    getHtmlNode(index)->m_nType = type;
    setNodeText(index, text, length, flags);
    // The node is complete before the hook sees it. False, from the hook or from a failed append,
    // makes tokenize return.
    return onHtmlNode(getHtmlNode(index));
}

void HtmlParser::parseHtml(const char* text, bool parseAttributes)
{
    cleanHtmlNodes();
    if (text && *text) tokenize(text, parseAttributes);
    // Runs for a null or empty text and after a stopped parse too, so the count is 0 rather than
    // -1 when nothing was found.
    appendTerminator();
}

void HtmlParser::tokenize(const char* text, bool parseAttributes)
{
    const char* p = text;
    // s marks the start of the segment not yet emitted and p the reading position; what lies
    // between them becomes a content node or a tag.
    const char* s = text;
    bool inTag = false;
    bool inSingle = false;
    bool inDouble = false;
    int rawTag = 0;
    const char* noCommentEndFrom = nullptr;
    const char* noCdataEndFrom = nullptr;
    for (;;) {
        if (!*p) {
            if (p > s) appendTextNode(HtmlNode::NODE_CONTENT, s, static_cast<size_t>(p - s), 0);
            return;
        }
        if (inTag) {
            if (*p == '\'' || *p == '"') {
                if (*p == '\'')
                    inSingle = !inSingle;
                else
                    inDouble = !inDouble;
                ++p;
                continue;
            }
            // Inside quotes '<' and '>' are ordinary characters, so the tag `<a title="x>y">` ends
            // at its second '>'. Outside a tag quotes have no effect and an apostrophe in the text
            // is harmless.
            if (inSingle || inDouble) {
                ++p;
                continue;
            }
        } else if (rawTag != 0) {
            // Markup inside raw content is not read: `<style>a<b</style>` gives the single content
            // `a<b`. s still stands at the start of that content, so moving p to the closing tag
            // lets the '<' branch below emit it and then read the tag.
            const char* closing = findText(p, kRawTextTags[rawTag - 1].closing, true);
            if (!closing) {
                // Without a closing tag the rest of the input is one content node.
                appendTextNode(HtmlNode::NODE_CONTENT, s, std::strlen(s), 0);
                return;
            }
            rawTag = 0;
            p = closing;
        }

        if (*p == '<') {
            if (p > s && !appendTextNode(HtmlNode::NODE_CONTENT, s, static_cast<size_t>(p - s), 0)) return;
            // For `<!--x-->` the content starts at p + 4 and has the length close - p - 4 = 1;
            // reading goes on 3 characters after close, behind the "-->".
            if (matchAt(p, "<!--", false)) {
                if (const char* close = findTextOnward(p + 4, "-->", noCommentEndFrom)) {
                    if (!appendTextNode(HtmlNode::NODE_REMARKS, p + 4, static_cast<size_t>(close - p - 4), 0)) return;
                    p = s = close + 3;
                    inTag = inSingle = inDouble = false;
                    continue;
                }
            } else if (matchAt(p, "<![", false) && matchAt(p + 3, "CDATA", true) && p[8] != '\0') {
                // The byte after "CDATA" is not looked at.
                if (const char* close = findTextOnward(p + 9, "]]>", noCdataEndFrom)) {
                    if (!appendTextNode(HtmlNode::NODE_CONTENT, p + 9, static_cast<size_t>(close - p - 9),
                                        HtmlNode::NODE_FLAG_CDATA))
                        return;
                    p = s = close + 3;
                    inTag = inSingle = inDouble = false;
                    continue;
                }
            }
            // A comment or CDATA opener whose end is missing also arrives here and is read as an
            // ordinary tag.
            s = p + 1;
            inTag = true;
            inSingle = inDouble = false;
        } else if (*p == '>') {
            // Also without a '<' before it: the text since the last segment is a tag.
            if (p > s && !parseTag(s, p, parseAttributes, rawTag)) return;
            // For `<>` p equals s, so no tag is made and reading goes on behind it.
            s = p + 1;
            inTag = inSingle = inDouble = false;
        }
        ++p;
    }
}

// Turns the characters from s up to end, the position of the '>', into one tag node. The node is
// built in a local and stored by index, and rawTag tells tokenize whether raw content follows.
// False stops the parse.
bool HtmlParser::parseTag(const char* s, const char* end, bool parseAttributes, int& rawTag)
{
    // The slot is taken before any text is copied, so a failure here leaves nothing to free.
    const int index = appendNode();
    if (index < 0) return false;

    HtmlNode tag;
    const char* q = s;
    while (q < end && isSpace(*q)) ++q;
    tag.m_nType = HtmlNode::NODE_START_TAG;
    if (q < end && *q == '/') {
        tag.m_nType = HtmlNode::NODE_END_TAG;
        ++q;
    }

    // At most 15 bytes are copied, which leaves room for the NUL. The copy may hold more than the
    // name, as in `font color=red`; the cut below shortens it.
    size_t length = std::min(static_cast<size_t>(findTagEnd(q, end) - q), static_cast<size_t>(HtmlNode::kMaxTagName));
    std::memcpy(tag.m_szTagName, q, length);
    tag.m_szTagName[length] = '\0';
    // Catches `br/`. A copy that fills all 15 bytes may have been cut short, so a '/' at its end
    // need not be the end of the tag.
    if (length > 0 && length < static_cast<size_t>(HtmlNode::kMaxTagName) && tag.m_szTagName[length - 1] == '/') {
        tag.m_nFlags |= HtmlNode::NODE_FLAG_CLOSED;
        tag.m_szTagName[--length] = '\0';
    }

    size_t cut = 0;
    while (cut < length && !isSpace(tag.m_szTagName[cut]) && tag.m_szTagName[cut] != '=') ++cut;
    // In `font color=red` the cut is 4: the name becomes font and the text starts after the space,
    // color=red. In `color=red` the cut is 5 at the '=', so the name is color and the text is the
    // whole color=red.
    if (cut < length) {
        // With '=' the name is also the first attribute name: `<color=red>`.
        const char* t = tag.m_szTagName[cut] == '=' ? q : q + cut + 1;
        while (t < end && isSpace(*t)) ++t;
        // For `<br />` only the slash remains after the name, so the tag is marked closed and gets
        // no text. Reading t[1] stays in bounds, since a '/' at t is followed at the latest by the
        // '>' at end.
        if (t[0] == '/' && t[1] == '>') {
            tag.m_nFlags |= HtmlNode::NODE_FLAG_CLOSED;
        } else if (t < end) {
            size_t textLength = static_cast<size_t>(findTagEnd(t, end) - t);
            // The closing slash is a flag, not part of the last attribute: `src=a/` leaves src=a
            // as the text.
            if (textLength > 0 && t[textLength - 1] == '/') {
                tag.m_nFlags |= HtmlNode::NODE_FLAG_CLOSED;
                --textLength;
            }
            tag.m_pText = copyText(t, textLength);
            if (tag.m_pText) tag.m_nFlags |= HtmlNode::NODE_FLAG_OWNS_TEXT;
        }
        tag.m_szTagName[cut] = '\0';
    }

    tag.m_nTagType = lookUpRawTextTag(tag.m_szTagName);
    if (tag.m_nTagType != 0) {
        // A raw start tag switches tokenize to searching for its closing text, and the matching
        // kind of end tag switches that off. Other tags leave the state alone.
        rawTag = tag.m_nType == HtmlNode::NODE_START_TAG ? tag.m_nTagType : 0;
    } else {
        tag.m_nTagType = identifyHtmlTag(tag.m_szTagName, tag.m_nType);
    }
    *getHtmlNode(index) = tag;

    if (tag.m_nType == HtmlNode::NODE_START_TAG && parseAttributes && tag.m_pText)
        onParseAttributes(getHtmlNode(index));
    // Fetched again because the attribute hook may have moved or dropped the nodes; a null here
    // ends the parse.
    HtmlNode* node = getHtmlNode(index);
    return node && onHtmlNode(node);
}

// Frees what the node owns but not the node itself. The pointers are cleared, so a second call is
// harmless even though the ownership flag stays set: std::free accepts null.
void HtmlParser::cleanHtmlNode(HtmlNode* node)
{
    if (!node) return;
    if (node->m_nFlags & HtmlNode::NODE_FLAG_OWNS_TEXT) std::free(node->m_pText);
    node->m_pText = nullptr;
    const int entries = attributeEntries(node);
    for (int i = 0; i < entries; ++i) {
        HtmlAttribute* a = attributeAt(node, i);
        if (a->m_nFlags & HtmlAttribute::ATTR_FLAG_OWNS_NAME) std::free(a->m_pName);
        if (a->m_nFlags & HtmlAttribute::ATTR_FLAG_OWNS_VALUE) std::free(a->m_pValue);
        *a = HtmlAttribute();
    }
    std::unique_ptr<MemBuffer> attributes(node->m_pAttributes);
    node->m_pAttributes = nullptr;
    node->m_nAttributeCount = 0;
}

// Makes a deep copy that shares nothing with the source. dst must be an initialised node, because
// its old texts and attributes are freed.
bool HtmlParser::cloneHtmlNode(const HtmlNode* src, HtmlNode* dst)
{
    if (!src || !dst) return false;
    // Cleaning the target first would free the source's own texts.
    if (src == dst) return true;

    HtmlNode copy = *src;
    // The plain copy holds the source's pointers; they and the ownership flag are cleared first,
    // so that no text is ever owned by two nodes.
    copy.m_nFlags &= ~HtmlNode::NODE_FLAG_OWNS_TEXT;
    copy.m_pText = nullptr;
    copy.m_pAttributes = nullptr;
    copy.m_nAttributeCount = 0;
    if (src->m_pText) {
        copy.m_pText = copyText(src->m_pText, std::strlen(src->m_pText));
        if (copy.m_pText) copy.m_nFlags |= HtmlNode::NODE_FLAG_OWNS_TEXT;
    }
    if (src->m_pAttributes) {
        auto attributes = std::make_unique<MemBuffer>(0);
        const int entries = attributeEntries(src);
        for (int i = 0; i < entries; ++i) {
            const HtmlAttribute* from = attributeAt(src, i);
            HtmlAttribute entry;
            // Both texts become heap copies of the clone's own, whatever the source entry owned.
            entry.m_nFlags = from->m_nFlags | HtmlAttribute::ATTR_FLAG_OWNS_NAME | HtmlAttribute::ATTR_FLAG_OWNS_VALUE;
            if (from->m_pName) entry.m_pName = copyText(from->m_pName, std::strlen(from->m_pName));
            if (from->m_pValue) entry.m_pValue = copyText(from->m_pValue, std::strlen(from->m_pValue));
            if (!entry.m_pName || attributes->append(&entry, static_cast<int>(sizeof entry)) < 0) {
                std::free(entry.m_pName);
                std::free(entry.m_pValue);
                cocos2d::log("HtmlParser::cloneHtmlNode: attribute %d not copied", i);
            }
        }
        copy.m_pAttributes = attributes.release();
        copy.m_nAttributeCount = attributeEntries(&copy);
    }
    // The target is cleaned only after the copying is done, when nothing more is read from the
    // source.
    cleanHtmlNode(dst);
    *dst = copy;
    return true;
}

void HtmlParser::parseAttributes(HtmlNode* node)
{
    // A node that already has entries is left alone, so a second call adds no duplicates. This
    // also holds when the entries came from parseExtraAttributes.
    if (!node || node->m_nAttributeCount > 0 || !node->m_pText) return;
    if (equalsNoCase(node->m_szTagName, "!DOCTYPE")) return;
    parseExtraAttributes(node->m_pText, node, nullptr);
}

// Appends the attributes found in text to those the node already has; with a prefix x- the name a
// is stored as x-a. A null text adds nothing but still leaves the node with a buffer.
void HtmlParser::parseExtraAttributes(const char* text, HtmlNode* node, const char* prefix)
{
    if (!node) return;
    const std::vector<AttributeToken> tokens = tokenizeAttributes(text ? text : "");
    if (!node->m_pAttributes) node->m_pAttributes = std::make_unique<MemBuffer>(0).release();

    const size_t n = tokens.size();
    size_t i = 0;
    while (i < n) {
        const AttributeToken& name = tokens[i++];
        if (name.equals) {
            // A '=' with no name before it: its value has no name either.
            if (i < n && !tokens[i].equals) ++i;
            continue;
        }
        const AttributeToken* value = nullptr;
        // `a=b` uses three tokens and stores b. For `a=` the value stays null, while `a=""` stores
        // an empty string. In `a==b` the second '=' is used up as well, and b is then read as a
        // name of its own.
        if (i < n && tokens[i].equals) {
            ++i;
            if (i < n) value = &tokens[i++];
            if (value && value->equals) value = nullptr; // `a==b`: a has no value
        }
        // No entry has an empty name: `''` and `""=y` add nothing.
        if (name.text.empty()) continue;

        HtmlAttribute entry;
        entry.m_nFlags = HtmlAttribute::ATTR_FLAG_OWNS_NAME | HtmlAttribute::ATTR_FLAG_OWNS_VALUE;
        entry.m_pName = prefix ? concatText(prefix, name.text) : copyText(name.text.data(), name.text.size());
        if (value) entry.m_pValue = copyText(value->text.data(), value->text.size());
        const bool valueLost = value && !entry.m_pValue;
        // An entry that is not stored must be freed here, since cleanHtmlNode reaches only those
        // in the buffer. Entries added earlier stay and are counted below.
        if (!entry.m_pName || valueLost || node->m_pAttributes->append(&entry, static_cast<int>(sizeof entry)) < 0) {
            std::free(entry.m_pName);
            std::free(entry.m_pValue);
            cocos2d::log("HtmlParser::parseExtraAttributes: no room for attribute '%s'", name.text.c_str());
            break;
        }
    }
    node->m_pAttributes->shrinkToFit();
    node->m_nAttributeCount = attributeEntries(node);
}

// Ignores case and returns the first match, so of two attributes with the same name the earlier
// one wins.
HtmlAttribute* HtmlParser::getAttribute(const HtmlNode* node, const char* name)
{
    if (!name) return nullptr;
    const int entries = attributeEntries(node);
    for (int i = 0; i < entries; ++i) {
        HtmlAttribute* a = attributeAt(node, i);
        if (a->m_pName && equalsNoCase(a->m_pName, name)) return a;
    }
    return nullptr;
}

HtmlAttribute* HtmlParser::getAttribute(const HtmlNode* node, int index) { return attributeAt(node, index); }

int HtmlParser::getAttributeIntValue(const HtmlNode* node, const char* name, int defaultValue)
{
    const HtmlAttribute* a = getAttribute(node, name);
    if (!a || !a->m_pValue) return defaultValue;
    // Reads leading decimal digits: "12px" gives 12. A value that does not start with a number
    // gives 0, not the default.
    return static_cast<int>(std::strtol(a->m_pValue, nullptr, 10));
}

const char* HtmlParser::getAttributeStringValue(const HtmlNode* node, const char* name, const char* defaultValue)
{
    const HtmlAttribute* a = getAttribute(node, name);
    // The default stands in only for a missing attribute; one written without '=' gives null. The
    // returned text belongs to the node.
    return a ? a->m_pValue : defaultValue;
}

int HtmlParser::identifyHtmlTag(const char* tagName, int nodeType)
{
    return nodeType == HtmlNode::NODE_START_TAG ? lookUpStartTag(tagName) : 0;
}

void HtmlParser::onParseAttributes(HtmlNode* node)
{
    // Attributes are parsed for recognised tags only; on others the raw text remains and
    // parseAttributes can be called later.
    if (node->m_nTagType != 0) parseAttributes(node);
}

bool HtmlParser::onHtmlNode(HtmlNode*) { return true; }

int HtmlParser::outputHtml(MemBuffer& out, bool append) const
{
    if (!append) out.clear();
    const int count = getHtmlNodeCount();
    for (int i = 0; i < count; ++i) outputHtmlNode(out, getHtmlNode(i));
    // The count is -1 when there is no block at all, and 0 is reported for that.
    return std::max(count, 0);
}

void HtmlParser::outputHtmlNode(MemBuffer& out, const HtmlNode* node)
{
    if (!node) return;
    switch (node->m_nType) {
    case HtmlNode::NODE_START_TAG: {
        out.appendChar('<');
        out.appendString(node->m_szTagName);
        const int entries = attributeEntries(node);
        // Parsed entries take the place of the raw text, and only a tag without entries writes its
        // text as it was. `<color=red>` then comes out as `<color color=red>`, which parses to the
        // same name and text.
        if (entries > 0) {
            for (int i = 0; i < entries; ++i) {
                const HtmlAttribute* a = attributeAt(node, i);
                out.appendChar(' ');
                out.appendString(a->m_pName);
                if (!a->m_pValue) continue;
                // A value containing a double quote is put in single quotes, so that its own quote
                // does not end it.
                const char quote = std::strchr(a->m_pValue, '"') ? '\'' : '"';
                out.appendChar('=');
                out.appendChar(quote);
                out.appendString(a->m_pValue);
                out.appendChar(quote);
            }
        } else if (node->m_pText) {
            out.appendChar(' ');
            out.appendString(node->m_pText);
        }
        if (node->m_nFlags & HtmlNode::NODE_FLAG_CLOSED) out.appendString(" /");
        out.appendChar('>');
        break;
    }
    case HtmlNode::NODE_END_TAG:
        out.appendString("</");
        out.appendString(node->m_szTagName);
        out.appendChar('>');
        break;
    case HtmlNode::NODE_CONTENT:
        if (node->m_nFlags & HtmlNode::NODE_FLAG_CDATA) {
            out.appendString("<![CDATA[");
            out.appendString(node->m_pText);
            out.appendString("]]>");
        } else {
            out.appendString(node->m_pText);
        }
        break;
    case HtmlNode::NODE_REMARKS:
        out.appendString("<!--");
        out.appendString(node->m_pText);
        out.appendString("-->");
        break;
    default:
        std::fputs("HtmlParser.outputHtmlNode(): NODE_UNKNOWN\n", stderr);
        break;
    }
}

void HtmlParser::dumpHtmlNodes(FILE* out) const
{
    std::fputs("\r\n-------- begin HtmlParser.dumpHtmlNodes() --------\r\n", out);
    const int count = getHtmlNodeCount();
    for (int i = 0; i < count; ++i) {
        const HtmlNode* node = getHtmlNode(i);
        switch (node->m_nType) {
        case HtmlNode::NODE_START_TAG:
            std::fprintf(out, "%2d) type: NODE_START_TAG, tagName: %s (%d)", i, node->m_szTagName, node->m_nTagType);
            break;
        case HtmlNode::NODE_END_TAG:
            std::fprintf(out, "%2d) type: NODE_END_TAG, tagName: %s (%d)", i, node->m_szTagName, node->m_nTagType);
            break;
        case HtmlNode::NODE_CONTENT:
            std::fprintf(out, "%2d) type: NODE_CONTENT", i);
            break;
        case HtmlNode::NODE_REMARKS:
            std::fprintf(out, "%2d) type: NODE_REMARKS", i);
            break;
        default:
            std::fprintf(out, "%2d) type: UNKNOWN NODE (type = %d)", i, node->m_nType);
            break;
        }
        if (node->m_nFlags & HtmlNode::NODE_FLAG_CLOSED) std::fputs(", flags: />", out);
        if (node->m_nFlags & HtmlNode::NODE_FLAG_CDATA) std::fputs(", flags: CDATA", out);
        std::fputs("\r\n", out);
        const int entries = attributeEntries(node);
        if (entries > 0) {
            std::fputs("    attributes: ", out);
            for (int a = 0; a < entries; ++a) {
                const HtmlAttribute* entry = attributeAt(node, a);
                if (a > 0) std::fputs(", ", out);
                // An attribute without a value is printed as its bare name, which sets it apart
                // from one with an empty value, printed as name = "".
                if (entry->m_pValue)
                    std::fprintf(out, "%s = \"%s\"", entry->m_pName, entry->m_pValue);
                else
                    std::fputs(entry->m_pName ? entry->m_pName : "", out);
            }
            std::fputs("\r\n", out);
        }
    }
    std::fputs("-------- end of HtmlParser.dumpHtmlNodes() --------\r\n", out);
}
