/*
 * Makes listener records owned by the autorelease pool, so whoever keeps one past the current
 * frame must retain it.
 */
#include "assets/loadevent.h"

#include <new>

LoadEvent::LoadEvent(const std::string& eventPath, const Listener& eventListener)
    : listener(eventListener), path(eventPath)
{
}

LoadEvent* LoadEvent::create(const std::string& path, const Listener& listener)
{
    LoadEvent* event = new (std::nothrow) LoadEvent(path, listener);
    if (!event) return nullptr;
    event->autorelease();
    return event;
}
