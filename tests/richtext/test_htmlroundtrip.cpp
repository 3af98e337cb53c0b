// Markup written back by outputHtml parses to the nodes it came from, for
// generated rich text: tags with names of up to 14 bytes, attributes whose
// values hold at most one quote kind (the other in pairs, so that a tag's
// quote scan stays balanced), content, comments, CDATA and raw-text bodies.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "htmldescribe.h"

namespace {

class MarkupGenerator {
public:
    explicit MarkupGenerator(unsigned seed) : _random(seed) {}

    std::string document()
    {
        std::string out;
        bool afterContent = false;
        const int items = pick(1, 20);
        for (int i = 0; i < items; ++i) {
            switch (pick(0, afterContent ? 5 : 6)) {
            case 0:
                out += startTag();
                afterContent = false;
                break;
            case 1:
                out += "</" + name() + ">";
                afterContent = false;
                break;
            case 2:
                out += "<!--" + text("abc xyz<>='\"\n\xe4\xbd\xa0", 0, 12) + "-->";
                afterContent = false;
                break;
            case 3:
                out += "<![CDATA[" + text("abc <>='\"\n\xe4", 0, 12) + "]]>";
                afterContent = false;
                break;
            case 4:
                out += "<script>" + text("a=b; '\"\n>", 0, 20) + "</script>";
                afterContent = false;
                break;
            case 5:
                out += "<" + name() + " />";
                afterContent = false;
                break;
            default:
                out += text("ab c='\"=\n\r\t\xe4\xbd\xa0", 1, 16);
                afterContent = true;
                break;
            }
        }
        return out;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }

    std::string text(const std::string& alphabet, int minLength, int maxLength)
    {
        std::string out;
        const int length = pick(minLength, maxLength);
        for (int i = 0; i < length; ++i) out += alphabet[static_cast<size_t>(pick(0, int(alphabet.size()) - 1))];
        return out;
    }

    std::string name()
    {
        static const char* const known[] = {"a", "img", "font", "p", "br", "ITEM", "F", "PIC", "Font"};
        if (pick(0, 2) == 0) return known[pick(0, 8)];
        for (;;) {
            std::string n = text("abcdefghijklmnopqrstuvwxyzABCXYZ0123456789", 1, 14);
            if (HtmlParser().identifyHtmlTag(n.c_str(), HtmlNode::NODE_END_TAG) == 0 && !isRawText(n)) return n;
        }
    }

    static bool isRawText(const std::string& n)
    {
        HtmlParser probe;
        probe.parseHtml(("<" + n + ">").c_str());
        return probe.getHtmlNode(0)->getTagType() >= HtmlParser::TAG_SCRIPT &&
               probe.getHtmlNode(0)->getTagType() <= HtmlParser::TAG_TEXTAREA;
    }

    // Written the way outputHtmlNode writes attributes, so that the text of
    // an unnumbered tag (kept as written) comes back unchanged too.
    std::string startTag()
    {
        std::string out = "<" + name();
        const int attributes = pick(0, 4);
        for (int i = 0; i < attributes; ++i) {
            out += " " + text("abcdefghxyz_-0123456789", 1, 8);
            if (pick(0, 3) == 0) continue;
            std::string value = text("ab c=<>/\xe4\xbd\xa0", 0, 8);
            // One quote kind at most, in pairs.
            if (pick(0, 2) == 0)
                value.insert(static_cast<size_t>(pick(0, int(value.size()))), pick(0, 1) ? "''" : "\"\"");
            const char quote = value.find('"') != std::string::npos ? '\'' : '"';
            out += "=" + std::string(1, quote) + value + std::string(1, quote);
        }
        return out + ">";
    }

    std::mt19937 _random;
};

TEST(HtmlRoundTrip, OutputOfAParseParsesToTheSameNodes)
{
    MarkupGenerator generate(20261217);
    for (int i = 0; i < 3000; ++i) {
        const std::string markup = generate.document();
        HtmlParser first;
        first.parseHtml(markup.c_str());
        MemBuffer out;
        first.outputHtml(out, false);
        out.appendChar(0);
        HtmlParser second;
        second.parseHtml(reinterpret_cast<const char*>(out.getData()));
        ASSERT_EQ(htmltest::describeNodes(first), htmltest::describeNodes(second))
            << "markup: " << markup << "\nwritten: " << reinterpret_cast<const char*>(out.getData());
    }
}

} // namespace
