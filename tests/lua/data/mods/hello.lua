local M = {}
M.greeting = "hello from the search paths"
return M
