/* DorvexMobileLang: the language library. It carries texts only; the program requires it beside
 * itself and keeps it loaded, but reads nothing from it yet. */
#include <stddef.h>

#define DVX_LANG_EXPORT __attribute__((visibility("default")))

enum { kProcessAttach = 1 };

typedef struct {
    unsigned id;
    const char* text; /* UTF-8 */
} LangString;

static const LangString kStrings[] = {
    {101, "This is a test of the language pack system."},
};

/* Answers the loader's notifications: only attaching to a process is welcome. */
DVX_LANG_EXPORT int DorvexMobileLangEntry(int reason) { return reason == kProcessAttach; }

/* The text with the given number, or NULL when the table has none. */
DVX_LANG_EXPORT const char* DorvexMobileLangString(unsigned id) {
    size_t i;
    for (i = 0; i < sizeof kStrings / sizeof kStrings[0]; ++i) {
        if (kStrings[i].id == id) return kStrings[i].text;
    }
    return NULL;
}
