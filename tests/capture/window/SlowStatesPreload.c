/* Loaded into a toolkit application (LD_PRELOAD) by the desktop tests: while
 * the file named by QUORVA_SLOW_STATES_FLAG exists, every answer the
 * application gives to an accessibility client asking for an object's states
 * leaves QUORVA_SLOW_STATES_MS milliseconds late. That is how a busy
 * application (one building a tooltip on a loaded machine) answers: its main
 * loop holds the reply back while the client waits. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <gio/gio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void (*ReturnValue)(GDBusMethodInvocation*, GVariant*);

static int held_back(GDBusMethodInvocation* invocation)
{
    const char* flag = getenv("QUORVA_SLOW_STATES_FLAG");
    const char* method = g_dbus_method_invocation_get_method_name(invocation);
    const char* interface = g_dbus_method_invocation_get_interface_name(invocation);
    return flag && *flag && method && interface && strcmp(method, "GetState") == 0
           && strcmp(interface, "org.a11y.atspi.Accessible") == 0 && access(flag, F_OK) == 0;
}

void g_dbus_method_invocation_return_value(GDBusMethodInvocation* invocation, GVariant* parameters)
{
    static ReturnValue original;
    if (!original)
        original = (ReturnValue)dlsym(RTLD_NEXT, "g_dbus_method_invocation_return_value");
    if (held_back(invocation)) {
        const char* ms = getenv("QUORVA_SLOW_STATES_MS");
        g_usleep((gulong)(ms ? atoi(ms) : 300) * 1000);
    }
    original(invocation, parameters);
}
