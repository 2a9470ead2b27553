#pragma once

// The web browsers whose pages can take pins, by the id this desktop knows
// an application by (its desktop entry id or Flatpak application id, else
// its window class).

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

struct BrowserCatalog {
    enum class Engine { chromium, webkit, gecko };
    struct Browser {
        std::string_view bundleID;
        std::string_view name;
        Engine engine;
        bool isSupported; // false where support is experimental
        friend bool operator==(const Browser&, const Browser&) = default;
    };

    // Chromium-based browsers expose each page as a "document web" element
    // inside the window's tree once accessibility is on
    // (--force-renderer-accessibility); Firefox exposes a "document web"
    // per tab as well, but its trees are slower and less complete.
    // The Flatpak builds are known by their application ids.
    static constexpr std::array<Browser, 22> browsers{{
        {"chromium", "Chromium", Engine::chromium, true},
        {"Chromium", "Chromium", Engine::chromium, true},
        {"chromium-browser", "Chromium", Engine::chromium, true},
        {"google-chrome", "Google Chrome", Engine::chromium, true},
        {"Google-chrome", "Google Chrome", Engine::chromium, true},
        {"brave-browser", "Brave", Engine::chromium, true},
        {"microsoft-edge", "Microsoft Edge", Engine::chromium, true},
        {"vivaldi-stable", "Vivaldi", Engine::chromium, true},
        {"firefox-esr", "Firefox", Engine::gecko, false},
        {"firefox", "Firefox", Engine::gecko, false},
        {"org.mozilla.firefox", "Firefox", Engine::gecko, false},
        {"Navigator", "Firefox", Engine::gecko, false},
        {"org.chromium.Chromium", "Chromium", Engine::chromium, true},
        {"com.google.Chrome", "Google Chrome", Engine::chromium, true},
        {"com.google.ChromeDev", "Google Chrome Dev", Engine::chromium, true},
        {"com.brave.Browser", "Brave", Engine::chromium, true},
        {"com.microsoft.Edge", "Microsoft Edge", Engine::chromium, true},
        {"com.vivaldi.Vivaldi", "Vivaldi", Engine::chromium, true},
        {"com.opera.Opera", "Opera", Engine::chromium, true},
        {"io.github.ungoogled_software.ungoogled_chromium", "Ungoogled Chromium", Engine::chromium, true},
        {"com.github.Eloston.UngoogledChromium", "Ungoogled Chromium", Engine::chromium, true},
        // GNOME Web (a desktop entry id and a Flatpak id alike); its pages'
        // trees are read the same way, less completely.
        {"org.gnome.Epiphany", "GNOME Web", Engine::webkit, false},
    }};

    // Exact, case-sensitive match of the whole id.
    static std::optional<Browser> browser(std::string_view bundleID)
    {
        for (const auto& row : browsers)
            if (row.bundleID == bundleID)
                return row;
        return std::nullopt;
    }

    static const char* engineName(Engine engine)
    {
        switch (engine) {
        case Engine::chromium: return "chromium";
        case Engine::webkit: return "webkit";
        case Engine::gecko: return "gecko";
        }
        return "chromium";
    }
};

} // namespace quorva
