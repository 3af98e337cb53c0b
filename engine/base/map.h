/*
 * Wraps an unordered_map of pointers and keeps one rule: each stored entry accounts for exactly
 * one reference on its object. Copying retains every value again, while moving passes the
 * references on unchanged. Removal takes the entry out of the map before releasing the object,
 * because a release can run a destructor that comes back to this map.
 */
#pragma once
// A hash map from keys to engine objects that holds a reference to each value:
// insert retains, erase and clear release, and replacing a key's value
// releases the old one.

#include <unordered_map>
#include <vector>

#include "base/ref.h"

namespace cocos2d {

template <class K, class V>
class Map {
public:
    using RefMap = std::unordered_map<K, V>;
    using iterator = typename RefMap::iterator;
    using const_iterator = typename RefMap::const_iterator;

    Map() = default;
    ~Map() { clear(); }
    Map(const Map& other) : _data(other._data) { addRefForAllObjects(); }
    Map(Map&& other) noexcept : _data(std::move(other._data)) {}
    Map& operator=(const Map& other)
    {
        if (this != &other) {
            // The self check above matters here: clearing would otherwise empty the source before
            // it is copied.
            clear();
            _data = other._data;
            addRefForAllObjects();
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept
    {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    const_iterator begin() const { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }

    ssize_t size() const { return static_cast<ssize_t>(_data.size()); }
    bool empty() const { return _data.empty(); }
    void reserve(ssize_t n) { _data.reserve(static_cast<size_t>(n)); }

    std::vector<K> keys() const
    {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data) result.push_back(entry.first);
        return result;
    }

    // Gives null for a missing key and adds no reference, so a caller that keeps the object beyond
    // its entry must retain it.
    V at(const K& key) const
    {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    const_iterator find(const K& key) const { return _data.find(key); }
    iterator find(const K& key) { return _data.find(key); }

    void insert(const K& key, V object)
    {
        // Retaining before the old value is released keeps an object alive when it is inserted
        // again under its own key: a count of 1 goes to 2 and back to 1, never to 0. The object
        // must not be null.
        object->retain();
        auto it = _data.find(key);
        if (it != _data.end()) {
            V old = it->second;
            it->second = object;
            old->release();
        } else {
            _data.emplace(key, object);
        }
    }

    // The position must point at an entry, not at end().
    iterator erase(const_iterator position)
    {
        V obj = position->second;
        iterator next = _data.erase(position);
        obj->release();
        return next;
    }
    size_t erase(const K& key)
    {
        auto it = _data.find(key);
        if (it == _data.end()) return 0;
        V obj = it->second;
        _data.erase(it);
        obj->release();
        return 1;
    }
    void erase(const std::vector<K>& keys)
    {
        for (const auto& key : keys) erase(key);
    }
    void clear()
    {
        RefMap old;
        // The entries move to a local map first, so destructors run by the releases find this map
        // already empty.
        old.swap(_data);
        for (auto& entry : old) entry.second->release();
    }

private:
    void addRefForAllObjects()
    {
        for (auto& entry : _data) entry.second->retain();
    }

    RefMap _data;
};

} // namespace cocos2d
