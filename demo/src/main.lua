-- The demo game's entry point. The client runs this file once its script
-- interface is registered; from here on the scripts drive the game: the
-- title screen, the connection, the world scene and the panel.

-- The functions the client calls by fixed name must exist before the first
-- ghost appears, so they are defined first.
require "src/names"
require "src/events"

-- Escape leaves the demo from any screen, as closing the window does.
local keys = cc.EventListenerKeyboard:create()
keys:registerScriptHandler(function(key)
    if key == cc.KeyCode.KEY_ESCAPE then
        print("demo: Escape pressed, leaving")
        cc.Director:getInstance():endToLua()
    end
end, cc.Handler.EVENT_KEYBOARD_PRESSED)
cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(keys, 1)

local title = require "src/title"
title.show()
