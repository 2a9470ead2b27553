#include "capture/TypingDecision.h"

#include "model/TerminalEmulators.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

struct KeepingCase {
    const char* name;
    KeyDestination destination;
    TypedKeeping keeping;
};

KeyDestination focusedOn(std::string role)
{
    KeyDestination d;
    d.known = true;
    d.role = std::move(role);
    return d;
}

template <typename Change>
KeyDestination with(KeyDestination d, Change change)
{
    change(d);
    return d;
}

TEST(TypingDecisionTest, KeysAreKeptOnlyWhereTheyAreKnownToGoToATextInput)
{
    using K = TypedKeeping;
    const KeepingCase cases[] = {
        {"text field", focusedOn("AXTextField"), K::asTyped},
        {"document", focusedOn("AXTextArea"), K::asTyped},
        {"search field", focusedOn("AXSearchField"), K::asTyped},
        {"editable combo box", focusedOn("AXComboBox"), K::asTyped},
        {"password field", with(focusedOn("AXTextField"), [](auto& d) { d.secretField = true; }), K::bullets},
        {"terminal", with(focusedOn("AXTextArea"), [](auto& d) { d.terminal = true; }), K::whenEchoed},
        {"tab", focusedOn("AXTab"), K::bullets},
        {"group", focusedOn("AXGroup"), K::bullets},
        {"window", focusedOn("AXWindow"), K::bullets},
        {"button", focusedOn("AXButton"), K::bullets},
        {"no role", focusedOn(""), K::bullets},
        {"described without a role", with(KeyDestination{}, [](auto& d) { d.known = true; }), K::bullets},
        {"unknown", KeyDestination{}, K::bullets},
        {"a tab in a terminal's window", with(focusedOn("AXTab"), [](auto& d) { d.windowOfATerminal = true; }),
         K::whenEchoed},
        {"a field of a terminal (its search)",
         with(focusedOn("AXTextField"), [](auto& d) { d.windowOfATerminal = true; }), K::asTyped},
        {"nothing known, a terminal's window", with(KeyDestination{}, [](auto& d) { d.windowOfATerminal = true; }),
         K::whenEchoed},
        {"a field, the key into another window", with(focusedOn("AXTextField"), [](auto& d) { d.elsewhere = true; }),
         K::bullets},
        {"a field, the keyboard held by another client",
         with(focusedOn("AXTextField"), [](auto& d) { d.grabbed = true; }), K::bullets},
        {"a terminal's window, the keyboard held by another client", with(KeyDestination{}, [](auto& d) {
             d.windowOfATerminal = true;
             d.grabbed = true;
         }),
         K::bullets},
    };
    for (const KeepingCase& c : cases)
        EXPECT_EQ(typedKeeping(c.destination), c.keeping) << c.name;
}

struct PromptCase {
    const char* line;
    const char* typed;
    bool secret;
};

TEST(TypingDecisionTest, PromptsForSecretsAreKnownByTheirWordsAndTheirColon)
{
    const PromptCase cases[] = {
        {"[sudo] password for ann: ", "", true},
        {"[sudo] password for ann:", "hunter2", true},
        {"Password:", "", true},
        {"Password: █", "", true},    // the cursor, as read off the screen
        {"Password: I", "hunter2", true},
        {"ann@host's password: ", "", true},
        {"Enter passphrase for key '/home/ann/.ssh/id_ed25519': ", "", true},
        {"Enter PIN for 'PIV Card Holder pin (PIV_II)': ", "", true},
        {"Passwort: ", "", true},
        {"Password: hunter2", "hunter2", true},   // echoed after the prompt
        {"Password: hunt", "hunter2", true},      // still being typed
        {"$ echo Password: hunter2", "ls", false}, // a command that prints it, not a prompt
        {"Password: hunter2", "ls -la", false},
        {"$ sudo ls", "", false},
        {"Shipping address:", "", false},
        {"spinning:", "", false}, // "pin" only as a word
        {"Username:", "", false},
        {"", "", false},
    };
    for (const PromptCase& c : cases)
        EXPECT_EQ(isSecretPrompt(c.line, c.typed), c.secret) << "“" << c.line << "” typing “" << c.typed << "”";
    EXPECT_TRUE(asksForSecret("$ sudo -k; sudo ls /root\n[sudo] password for ann: \n\n"));
    EXPECT_FALSE(asksForSecret("[sudo] password for ann: \nbin  boot\n$ "));
}

TEST(TypingDecisionTest, TypedTextIsFoundAsTheRecogniserReadsIt)
{
    EXPECT_TRUE(showsTyped("$ echo before", "echo before"));
    EXPECT_TRUE(showsTyped("$ echobefore", "echo before")) << "spaces aside";
    EXPECT_TRUE(showsTyped("$ sudo -k: sudo 1s /r0ot", "sudo -k; sudo ls /root")) << "look-alike letters";
    EXPECT_TRUE(showsTyped("$ sudo -k; sudo Is /rot", "sudo -k; sudo ls /root")) << "one character lost in 18";
    EXPECT_FALSE(showsTyped("$ sudo -k; sud /rt", "sudo -k; sudo ls /root")) << "too many lost";
    EXPECT_FALSE(showsTyped("$ read -rs pw", "hunter2"));
    EXPECT_FALSE(showsTyped("hunter3", "hunter2")) << "a short run must show exactly";
    EXPECT_FALSE(showsTyped("anything", ""));
}

TEST(TypingDecisionTest, TerminalEmulatorsByTheirNames)
{
    for (const char* name : {"qterminal", "QTerminal", "org.kde.konsole", "konsole", "xterm", "XTerm", "debian-xterm",
                             "lxterminal", "xfce4-terminal", "gnome-terminal-server", "org.gnome.Terminal", "urxvt",
                             "kitty", "Alacritty", "terminator", "tilix", "st"})
        EXPECT_TRUE(isTerminalEmulatorName(name)) << name;
    for (const char* name : {"featherpad", "org.gnome.TextEditor", "chromium", "firefox-esr", "Stopwatch", "", "status"})
        EXPECT_FALSE(isTerminalEmulatorName(name)) << name;
}

} // namespace
} // namespace quorva
