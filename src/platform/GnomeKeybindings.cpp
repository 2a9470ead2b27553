#include "platform/GnomeKeybindings.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <array>
#include <string>

namespace quorva {

namespace {

constexpr std::array<const char*, 5> kKeybindingSchemas = {
    "org.gnome.desktop.wm.keybindings", "org.gnome.mutter.keybindings", "org.gnome.mutter.wayland.keybindings",
    "org.gnome.shell.keybindings", "org.gnome.settings-daemon.plugins.media-keys"};
constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomKeybindingSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr std::size_t kMostCustomKeybindings = 500;

// An owned GObject-like reference with its own release function.
template <typename T, void (*Release)(T*)>
class Owned {
public:
    explicit Owned(T* value = nullptr) : value_(value) {}
    ~Owned()
    {
        if (value_)
            Release(value_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

private:
    T* value_;
};

void releaseObject(GObject* object) { g_object_unref(object); }
void releaseSchema(GSettingsSchema* schema) { g_settings_schema_unref(schema); }
void releaseSource(GSettingsSchemaSource* source) { g_settings_schema_source_unref(source); }
void releaseKey(GSettingsSchemaKey* key) { g_settings_schema_key_unref(key); }
void releaseVariant(GVariant* value) { g_variant_unref(value); }
void releaseStrings(gchar** strings) { g_strfreev(strings); }

using OwnedSettings = Owned<GObject, releaseObject>;
using OwnedSchema = Owned<GSettingsSchema, releaseSchema>;
using OwnedSource = Owned<GSettingsSchemaSource, releaseSource>;
using OwnedKey = Owned<GSettingsSchemaKey, releaseKey>;
using OwnedVariant = Owned<GVariant, releaseVariant>;
using OwnedStrings = Owned<gchar*, releaseStrings>;

GSettings* settingsOf(const OwnedSettings& owned)
{
    return G_SETTINGS(owned.get());
}

// The accelerators of one key: a list of them, or one.
std::vector<std::string> accelerators(GSettings* settings, GSettingsSchema* schema, const char* key)
{
    std::vector<std::string> out;
    const OwnedKey schemaKey(g_settings_schema_get_key(schema, key));
    const GVariantType* type = g_settings_schema_key_get_value_type(schemaKey.get());
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY)) {
        const OwnedStrings values(g_settings_get_strv(settings, key));
        for (gchar** value = values.get(); value && *value; ++value)
            out.emplace_back(*value);
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
        const OwnedVariant value(g_settings_get_value(settings, key));
        out.emplace_back(g_variant_get_string(value.get(), nullptr));
    }
    return out;
}

void addAccelerator(std::vector<DesktopShortcut>& out, const std::string& accelerator, const std::string& action)
{
    if (auto shortcut = gtkAccelerator(accelerator)) {
        shortcut->action = action;
        out.push_back(*shortcut);
    }
}

// The shortcuts set up by hand: each a settings object of its own at a
// path the media keys list.
void addCustomKeybindings(std::vector<DesktopShortcut>& out, GSettingsSchemaSource* source, GSettingsBackend* backend,
                          GSettings* mediaKeys, GSettingsSchema* mediaKeysSchema)
{
    if (!g_settings_schema_has_key(mediaKeysSchema, "custom-keybindings"))
        return;
    const OwnedSchema custom(g_settings_schema_source_lookup(source, kCustomKeybindingSchema, TRUE));
    if (!custom || !g_settings_schema_has_key(custom.get(), "binding"))
        return;
    const OwnedStrings paths(g_settings_get_strv(mediaKeys, "custom-keybindings"));
    std::size_t count = 0;
    for (gchar** path = paths.get(); path && *path && count < kMostCustomKeybindings; ++path, ++count) {
        const std::string place(*path);
        // A settings path starts and ends with a slash and has no empty part.
        if (place.size() < 2 || place.front() != '/' || place.back() != '/' || place.find("//") != std::string::npos)
            continue;
        const OwnedSettings settings(G_OBJECT(g_settings_new_full(custom.get(), backend, place.c_str())));
        std::string name = place;
        if (g_settings_schema_has_key(custom.get(), "name")) {
            const OwnedVariant value(g_settings_get_value(settingsOf(settings), "name"));
            if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) && *g_variant_get_string(value.get(), nullptr))
                name = g_variant_get_string(value.get(), nullptr);
        }
        for (const std::string& accelerator : accelerators(settingsOf(settings), custom.get(), "binding"))
            addAccelerator(out, accelerator, name);
    }
}

// The schemas of `folder`, else the system's; none when there are none.
GSettingsSchemaSource* schemaSource(const std::optional<std::filesystem::path>& folder)
{
    if (!folder) {
        GSettingsSchemaSource* system = g_settings_schema_source_get_default();
        return system ? g_settings_schema_source_ref(system) : nullptr;
    }
    GError* error = nullptr;
    GSettingsSchemaSource* source = g_settings_schema_source_new_from_directory(folder->c_str(), nullptr, FALSE, &error);
    if (error)
        g_error_free(error);
    return source;
}

} // namespace

std::optional<std::vector<DesktopShortcut>> gnomeKeybindings(const std::optional<std::filesystem::path>& schemaFolder,
                                                             const std::optional<std::filesystem::path>& keyFile)
{
    const OwnedSource ownSource(schemaSource(schemaFolder));
    GSettingsSchemaSource* source = ownSource.get();
    if (!source)
        return std::nullopt;
    const OwnedSettings backend(keyFile ? G_OBJECT(g_keyfile_settings_backend_new(keyFile->c_str(), "/", nullptr))
                                        : nullptr);
    GSettingsBackend* settingsBackend = backend ? G_SETTINGS_BACKEND(backend.get()) : nullptr;

    std::vector<DesktopShortcut> out;
    bool found = false;
    for (const char* id : kKeybindingSchemas) {
        const OwnedSchema schema(g_settings_schema_source_lookup(source, id, TRUE));
        // A schema without a path of its own is relocatable: none of these.
        if (!schema || !g_settings_schema_get_path(schema.get()))
            continue;
        found = true;
        const OwnedSettings settings(G_OBJECT(g_settings_new_full(schema.get(), settingsBackend, nullptr)));
        const OwnedStrings keys(g_settings_schema_list_keys(schema.get()));
        for (gchar** key = keys.get(); key && *key; ++key) {
            if (std::string_view(*key) == "custom-keybindings")
                continue;
            for (const std::string& accelerator : accelerators(settingsOf(settings), schema.get(), *key))
                addAccelerator(out, accelerator, *key);
        }
        if (std::string_view(id) == kMediaKeysSchema)
            addCustomKeybindings(out, source, settingsBackend, settingsOf(settings), schema.get());
    }
    if (!found)
        return std::nullopt;
    return out;
}

} // namespace quorva
