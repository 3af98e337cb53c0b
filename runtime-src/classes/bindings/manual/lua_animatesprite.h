#pragma once
// The script class AnimateSprite (base cc.Sprite): the frame-by-frame
// animation sprite, with its start, frame and stop events delivered to a
// script handler.

struct lua_State;

// Registers the global class AnimateSprite; returns 1.
int register_client_AnimateSprite(lua_State* L);
