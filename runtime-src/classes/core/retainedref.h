#pragma once
// A member pointer to an engine object that holds a reference to it: setting
// it retains the new object and releases the old one, and so do reset and
// the destructor. For the nodes native code keeps and scripts can reach (a
// label handed to a by-name hook, a layer of the running scene): a script may
// take such a node off its parent or clear its parent's children, and the
// pointer stays valid until its holder lets go. Reading it costs what reading
// a raw pointer costs; the reference is taken only when the pointer is set.
// Main thread only.

template <class T>
class RetainedRef {
public:
    RetainedRef() = default;
    ~RetainedRef() { reset(); }
    RetainedRef(const RetainedRef&) = delete;
    RetainedRef& operator=(const RetainedRef&) = delete;

    RetainedRef& operator=(T* object)
    {
        reset(object);
        return *this;
    }

    void reset(T* object = nullptr)
    {
        if (object == _object) return;
        if (object) object->retain();
        T* old = _object;
        _object = object;
        // Last: releasing the old object may run its destructor, which must
        // find this pointer already moved on.
        if (old) old->release();
    }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    operator T*() const { return _object; }

private:
    T* _object = nullptr;
};
