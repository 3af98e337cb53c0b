-- Rich-text cases: returns a function that adds them with the suite's `case`
-- and `raises`.
return function(case, raises)
    case('rich text: nodes by index, counts -1 and 0', function()
        local p = cc.HtmlParser:new()
        assert(p:getHtmlNodeCount() == -1)
        assert(p:parseHtml(''):getHtmlNodeCount() == 0 and p:getHtmlNode(0):getType() == 0)
        p:parseHtml('<font color=red>hi</font>')
        local count = p:getHtmlNodeCount()
        assert(count == 3 and p:getHtmlNode(-1) == nil and p:getHtmlNode(count + 1) == nil)
        local font = p:getHtmlNode(0)
        assert(font:getTagName() == 'font' and font:getTagType() == 51)
        assert(cc.HtmlParser:getAttributeStringValue(font, 'color') == 'red')
        assert(p:getHtmlNode(1):getText() == 'hi')
    end)

    case('rich text: a node dies with its parser\'s list', function()
        local p = cc.HtmlParser:new():parseHtml('<p>x</p>')
        local n = p:getHtmlNode(1)
        p:parseHtml('<b>')
        raises(function() n:getText() end, "invalid 'cobj' in function 'lua_cocos2dx_orvane_HtmlNode_getText'")
        n = p:getHtmlNode(0)
        p:cleanHtmlNodes()
        raises(function() n:getTagName() end,
            "invalid 'cobj' in function 'lua_cocos2dx_orvane_HtmlNode_getTagName'")
        assert(cc.HtmlParser:cloneHtmlNode(n, cc.HtmlNode:new()) == false)
    end)

    case('rich text: attribute forms', function()
        local H = cc.HtmlParser
        local n = cc.HtmlNode:new()
        H:parseExtraAttributes([[a=1 b c='x y' size=12px]], n)
        local a = H:getAttribute(n, 'A')
        assert(a.name == 'a' and a.value == '1')
        assert(H:getAttribute(n, 'b').value == nil)
        assert(H:getAttributeStringValue(n, 'c') == 'x y')
        assert(H:getAttributeStringValue(n, 'b', 'd') == nil)
        assert(H:getAttributeStringValue(n, 'z') == nil and H:getAttributeStringValue(n, 'z', nil) == '')
        assert(H:getAttributeIntValue(n, 'size') == 12 and H:getAttributeIntValue(n, 'z') == 0)
        raises(function() H:getAttribute(n, {}) end,
            'HtmlParser:getAttribute has wrong number of arguments: 2, was expecting 2')
        assert(H:cleanHtmlNode(n) == H and n:getAttributeCount() == 0)
    end)
end
