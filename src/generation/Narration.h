#pragma once

#include "model/RecordingManifest.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// One spoken phrase.
struct Utterance {
    std::string text;
    double start = 0;
    double end = 0;

    friend bool operator==(const Utterance&, const Utterance&) = default;
};

// Narration: timed words grouped into phrases, phrases attached to steps,
// spoken text cleaned into written sentences.
namespace Narration {

// The time span of one step for alignment.
struct Anchor {
    double start = 0;
    double end = 0;
    bool pointing = false; // the step shows the user pointing at something

    friend bool operator==(const Anchor&, const Anchor&) = default;
};

// Where one utterance went and why.
struct Match {
    std::optional<std::size_t> step; // the anchor's index; none without steps
    std::string reason;

    friend bool operator==(const Match&, const Match&) = default;
};

struct Alignment {
    std::vector<std::vector<std::size_t>> utterancesOfStep; // per anchor, utterance indices in order
    std::vector<Match> matches;                             // per utterance

    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// Groups words into phrases: a pause longer than `largestGap`, a sequence
// word after three words, or a sentence end after three words closes one.
std::vector<Utterance> utterances(const std::vector<TranscriptWord>& words, double largestGap);

// Gives each utterance to the step it was said during or near.
Alignment alignNarration(const std::vector<Utterance>& utterances, const std::vector<Anchor>& anchors);

// The written sentence of a spoken text (fillers, lead-ins and stutters
// removed, capitalised, full stop added); possibly empty.
std::string clean(const std::string& spoken);

// A short phrase for a step text, or none.
std::optional<std::string> summaryPhrase(const std::string& spoken);

// The key a word is compared by: lower-cased, punctuation and blanks trimmed.
std::string wordKey(const std::string& word);

} // namespace Narration
} // namespace quorva
