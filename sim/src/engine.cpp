// The engine's cards, field order and selection state, and the dispatch over the command tables
// that each family keeps in its own file (engine_<family>.cpp).
#include "engine.h"

#include <algorithm>
#include <cassert>
#include <map>

#include "engine_common.h"

namespace lumarcsim {

// Holds the simulated cards in cards_ and names them elsewhere by id: field_ lists those in the
// field, while selected_ and activated_ name one card each or are empty. Insert, Remove and
// Deselect keep these ids and the per-card states in step. Execute finds a command's table entry,
// runs its handler and then decides whether a refusal ends the selection. Card pointers come from
// a fresh lookup through Find and must not be kept across AddCard, which can move the cards.
Engine::Engine(const Scenario& scenario)
    : info_(scenario.readerInfo), params_(scenario.parameters) {
    for (const auto& spec : scenario.cards)
        AddCard(spec);
    for (int i = 0; i < 2; ++i)
        sams_[static_cast<std::size_t>(i)].spec = scenario.sams[static_cast<std::size_t>(i)];
}

void Engine::AddCard(const CardSpec& spec) {
    // Must run while the old card with this id is still in cards_: Remove does nothing for an
    // unknown id, so erasing first would leave the id behind in field_ or selected_.
    Remove(spec.id);
    auto it = std::find_if(cards_.begin(), cards_.end(),
                           [&](const Card& c) { return c.spec.id == spec.id; });
    if (it != cards_.end())
        cards_.erase(it);
    cards_.push_back(Card{spec});
    // Appending keeps the scenario's order, so its first card is the nearest; Insert puts a card
    // in front instead.
    if (spec.inField)
        field_.push_back(spec.id);
}

Engine::Card* Engine::Find(const std::string& id) {
    for (auto& c : cards_) {
        if (c.spec.id == id)
            return &c;
    }
    return nullptr;
}
const Engine::Card* Engine::Find(const std::string& id) const {
    return const_cast<Engine*>(this)->Find(id);
}

bool Engine::Insert(const std::string& id) {
    Card* c = Find(id);
    if (c == nullptr)
        return false;
    // Keeps the id from being listed twice. It comes before the state reset because the Deselect
    // it may trigger can put the card in HALT.
    Remove(id);
    // A card entering the field powers up afresh.
    c->aState = AState::Idle;
    c->wokenFromHalt = false;
    c->vState = VState::Ready;
    field_.insert(field_.begin(), id);
    return true;
}

// True means the id is known, even if the card was not in the field. The card stays in cards_ with
// its contents, ready for Insert.
bool Engine::Remove(const std::string& id) {
    if (Find(id) == nullptr)
        return false;
    field_.erase(std::remove(field_.begin(), field_.end(), id), field_.end());
    if (selected_ == id)
        Deselect();
    // Still needed after Deselect: a Type B card is activated without ever being selected.
    if (activated_ == id)
        activated_.clear();
    Card* c = Find(id);
    // The stage belongs to the reader, not to a card, so taking away any identity card restarts
    // find and select.
    if (c->spec.family == CardFamily::IdCard)
        idStage_ = 0;
    return true;
}

std::vector<std::string> Engine::InField() const {
    return field_;
}

std::vector<std::string> Engine::All() const {
    std::vector<std::string> ids;
    for (const auto& c : cards_)
        ids.push_back(c.spec.id);
    return ids;
}

void Engine::SetSamPresent(int slot, bool present) {
    if (slot < 1 || slot > 2)
        return;
    auto& s = sams_[static_cast<std::size_t>(slot - 1)];
    s.spec.present = present;
    // Even setting the same presence again cuts power, so SamApdu refuses until the next SamReset.
    s.powered = false;
    s.fileSelected = false;
}

std::optional<CardSnapshot> Engine::Snapshot(const std::string& id) const {
    const Card* c = Find(id);
    if (c == nullptr)
        return std::nullopt;
    CardSnapshot snap{c->spec, std::find(field_.begin(), field_.end(), id) != field_.end()};
    // Insert and Remove change only field_, so the flag in the stored spec may be out of date.
    snap.spec.inField = snap.inField;
    return snap;
}

ReaderState Engine::State() const {
    // bitRate_ keeps its last value when activated_ is cleared, hence the fallback.
    const int rate = activated_.empty() ? 106 : bitRate_;
    return ReaderState{params_, beepControl_, beepPattern_, beepCount_, selected_, rate, rate};
}

Engine::Card* Engine::Selected() {
    if (selected_.empty())
        return nullptr;
    return Find(selected_);
}

Engine::Card* Engine::Activated() {
    if (activated_.empty())
        return nullptr;
    return Find(activated_);
}

Engine::Card* Engine::FirstInField(CardFamily family) {
    for (const auto& id : field_) {
        Card* c = Find(id);
        if (c != nullptr && c->spec.family == family)
            return c;
    }
    return nullptr;
}

void Engine::Deselect() {
    if (Card* c = Selected()) {
        // An unexpected frame sends a selected card back to IDLE, or to HALT when it was woken
        // from HALT.
        c->aState = c->wokenFromHalt ? AState::Halt : AState::Idle;
        c->wokenFromHalt = false;
    }
    // Compared before selected_ is cleared; an activated Type B card has another id and stays
    // active.
    if (activated_ == selected_)
        activated_.clear();
    selected_.clear();
    authSector_ = -1;
    authKeyB_ = false;
}

EngineResult Engine::Execute(std::uint16_t command, Span d) {
    const Command* entry = Lookup(command);
    if (entry == nullptr)
        return Fail(status::kUnknownCommand);
    EngineResult r = (this->*entry->run)(d);
    // A request the reader refuses itself never reached the card, and with no card selected
    // there was nobody to answer.
    if (entry->onRefusal == OnRefusal::EndSelection && r.status != 0 &&
        r.status != status::kBadRequest && r.status != status::kNoCard)
        Deselect();
    return r;
}

const Engine::Command* Engine::Lookup(std::uint16_t code) {
    static const std::map<std::uint16_t, const Command*> table = [] {
        std::map<std::uint16_t, const Command*> all;
        for (auto family : {ReaderCommands(), UltralightCommands(), MifareCommands(),
                            Iso14443_4Commands(), Iso15693Commands(), IdCardCommands()}) {
            for (const Command& c : family) {
                // The map points into the family tables, which therefore need static storage. On a
                // duplicate code emplace keeps the earlier entry, and without asserts nothing
                // reports it.
                [[maybe_unused]] const bool fresh = all.emplace(c.code, &c).second;
                assert(fresh && "a command code in two tables");
            }
        }
        return all;
    }();
    auto it = table.find(code);
    return it == table.end() ? nullptr : it->second;
}

}  // namespace lumarcsim
