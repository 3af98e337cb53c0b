-- Small helpers for the screens: text labels in the game's font and
-- buttons made of the demo's button picture.

local ui = {}

ui.FONT = "DFYuan.ttf"

function ui.designSize()
    return cc.Director:getInstance():getOpenGLView():getDesignResolutionSize()
end

-- A label in the game's font (the engine falls back to its own font when
-- the file is missing), with a dark outline so it reads on any ground.
function ui.label(text, size, color)
    local label = cc.Label:createWithTTF(text, ui.FONT, size)
    if not label then
        label = cc.Label:createWithSystemFont(text, "", size)
    end
    if color then
        label:setTextColor(color)
    end
    label:enableOutline(cc.c4b(0, 0, 0, 255), 1)
    return label
end

-- A centred label for a message over the screen: a long text wraps to
-- lines that keep TEXT_MARGIN free at each side of the window.
local TEXT_MARGIN = 60
function ui.screenText(size, color)
    local label = ui.label("", size, color)
    label:setMaxLineWidth(ui.designSize().width - 2 * TEXT_MARGIN)
    label:setAlignment(cc.TEXT_ALIGNMENT_CENTER)
    return label
end

-- A button of the given size with a title; onClick runs when a touch is
-- released on it. Without the button pictures (a project folder that has
-- only the scripts) a plain plate stands in.
function ui.button(title, width, height, onClick)
    local button
    if cc.FileUtils:getInstance():isFileExist("ui/button.png") then
        button = ccui.Button:create("ui/button.png", "ui/button_on.png")
        button:setTitleFontName(ui.FONT)
        button:setTitleFontSize(math.floor(height / 2))
        button:setTitleText(title)
    else
        button = ccui.Button:create()
        button:addChild(cc.LayerColor:create(cc.c4b(90, 70, 55, 255), width, height))
        local label = ui.label(title, math.floor(height / 2))
        label:setPosition(cc.p(width / 2, height / 2))
        button:addChild(label)
    end
    button:ignoreContentAdaptWithSize(false)
    button:setContentSize(cc.size(width, height))
    if onClick then
        button:addClickEventListener(function() onClick() end)
    end
    return button
end

-- Runs fn once on the next frame (for work that must not run inside the
-- current scene change or network callback).
function ui.nextFrame(fn)
    local scheduler = cc.Director:getInstance():getScheduler()
    local entry
    entry = scheduler:scheduleScriptFunc(function()
        scheduler:unscheduleScriptEntry(entry)
        fn()
    end, 0, false)
end

return ui
