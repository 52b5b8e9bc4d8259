/*
 * Keeps one text in the browser's localStorage by calling small JavaScript functions from C++.
 * Strings cross the border as malloc'ed UTF-8, and Take copies and frees them on the C++ side. A
 * JavaScript exception is caught and comes back as an error text, which the methods turn into
 * false plus a message.
 */
#include "engine/platform/WebPreferenceSlot.h"

#include <emscripten.h>

#include <cstdlib>

namespace engine {

namespace {

// Each call answers 0 on success, or a malloc'ed error text; reads hand their text back the
// same way through `out` (null when the key is absent).
// clang-format off
EM_JS(char*, cs_storage_read, (const char* key, char** out), {
    function text(s) { var n = lengthBytesUTF8(s) + 1; var p = _malloc(n); stringToUTF8(s, p, n); return p; }
    try {
        var value = window.localStorage.getItem(UTF8ToString(key));
        // `out` is a byte address while HEAPU32 counts 4-byte words, hence the shift. An empty
        // stored value still gets an allocation of one byte, so it stays distinct from an absent
        // key.
        HEAPU32[out >> 2] = value === null ? 0 : text(value);
        return 0;
    } catch (e) { return text(String(e)); }
});
EM_JS(char*, cs_storage_write, (const char* key, const char* value), {
    try { window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); return 0; }
    catch (e) { var s = String(e); var n = lengthBytesUTF8(s) + 1; var p = _malloc(n); stringToUTF8(s, p, n); return p; }
});
EM_JS(char*, cs_storage_set_aside, (const char* key, char** aside), {
    function text(s) { var n = lengthBytesUTF8(s) + 1; var p = _malloc(n); stringToUTF8(s, p, n); return p; }
    try {
        var from = UTF8ToString(key);
        var storage = window.localStorage;
        var to;
        // Stops at the first free number: with ".damaged-1" taken, the text goes to ".damaged-2"
        // and the earlier one is kept.
        for (var i = 1;; ++i) { to = from + ".damaged-" + i; if (storage.getItem(to) === null) break; }
        // The copy is written before the original is removed, so if setItem throws, for instance
        // on a full storage, the original is still there.
        storage.setItem(to, storage.getItem(from) || "");
        storage.removeItem(from);
        HEAPU32[aside >> 2] = text(to);
        return 0;
    } catch (e) { return text(String(e)); }
});
// clang-format on

// Takes a malloc'ed text from the page.
std::string Take(char* text) {
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

}  // namespace

bool WebPreferenceSlot::Read(std::optional<std::string>& text, std::string& error) {
    char* value = nullptr;
    if (char* failure = cs_storage_read(m_key.c_str(), &value)) {
        error = Take(failure);
        return false;
    }
    if (value) {
        text = Take(value);
    } else {
        text.reset();
    }
    return true;
}

bool WebPreferenceSlot::Write(const std::string& text, std::string& error) {
    if (char* failure = cs_storage_write(m_key.c_str(), text.c_str())) {
        error = Take(failure);
        return false;
    }
    return true;
}

bool WebPreferenceSlot::SetAside(std::string& aside, std::string& error) {
    char* name = nullptr;
    if (char* failure = cs_storage_set_aside(m_key.c_str(), &name)) {
        error = Take(failure);
        return false;
    }
    aside = "localStorage[\"" + Take(name) + "\"]";
    return true;
}

}  // namespace engine
