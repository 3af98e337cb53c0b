#pragma once
// One attribute of a rich-text tag, kept by value in its node's attribute
// buffer. The name is never null or empty; the value is null for an attribute
// written without '='. The flags say which of the two texts the entry frees.

struct HtmlAttribute {
    enum Flags {
        ATTR_FLAG_OWNS_NAME = 1,
        ATTR_FLAG_OWNS_VALUE = 2,
    };

    char* m_pName = nullptr;
    char* m_pValue = nullptr;
    int m_nFlags = 0;
};
