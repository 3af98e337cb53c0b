-- Rich text for the message line: a message is written with font tags,
-- e.g. "<font color='0xff6040'>Slime</font> burns", and shown as a row of
-- labels, one per run of text in its colour. The client's HTML tokenizer
-- cuts the text into tags and runs.

local ui = require "src/ui"

local richtext = {}

local WHITE = cc.c3b(255, 255, 255)

-- The message's runs: {{text, color}, ...}.
function richtext.runs(html)
    local parser = cc.HtmlParser:new()
    parser:parseHtml(html)
    local runs, colors = {}, { WHITE }
    for i = 0, parser:getHtmlNodeCount() - 1 do
        local node = parser:getHtmlNode(i)
        local kind = node and node:getType() or 0
        local tag = node and string.lower(node:getTagName()) or ""
        if kind == 1 and tag == "font" then
            local hex = cc.HtmlParser:getAttributeStringValue(node, "color", "0xffffff")
            colors[#colors + 1] = cc.SystemUtil:getColorByHex(hex)
        elseif kind == 2 and tag == "font" and #colors > 1 then
            colors[#colors] = nil
        elseif kind == 3 then
            runs[#runs + 1] = { text = node:getText(), color = colors[#colors] }
        end
    end
    parser:cleanHtmlNodes()
    return runs
end

-- The message without its tags.
function richtext.plain(html)
    local parts = {}
    for _, run in ipairs(richtext.runs(html)) do
        parts[#parts + 1] = run.text
    end
    return table.concat(parts)
end

-- The advance of one space at a font size (labels do not count the spaces
-- at their ends), measured once.
local spaceWidths = {}
local function spaceWidth(size)
    if not spaceWidths[size] then
        local spaced, packed = ui.label("a a", size), ui.label("aa", size)
        spaceWidths[size] = math.max(0, spaced:getContentSize().width - packed:getContentSize().width)
    end
    return spaceWidths[size]
end

-- A node holding the message's runs side by side, its left edge at x = 0
-- and its text centred on y = 0.
function richtext.line(html, size)
    local line = cc.Node:create()
    local x = 0
    for _, run in ipairs(richtext.runs(html)) do
        local before, text, after = string.match(run.text, "^( *)(.-)( *)$")
        x = x + #before * spaceWidth(size)
        if text ~= "" then
            local label = ui.label(text, size)
            label:setColor(run.color)
            label:setAnchorPoint(cc.p(0, 0.5))
            label:setPosition(cc.p(x, 0))
            line:addChild(label)
            x = x + label:getContentSize().width
        end
        x = x + #after * spaceWidth(size)
    end
    return line
end

return richtext
