-- The demo game's entry point. The client runs this file once its script
-- interface is registered; from here on the scripts drive the game: the
-- title screen, the connection, the world scene and the panel.

-- The functions the client calls by fixed name must exist before the first
-- ghost appears, so they are defined first.
require "src/names"
require "src/events"

local title = require "src/title"
title.show()
