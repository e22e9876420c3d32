// ISO14443-4 cards and the reader's SAM slots: APDU exchanges and scripts.
#include <iostream>
#include <memory>

#include "card_io.h"
#include "cli_support.h"
#include "commands.h"
#include "hex_text.h"
#include "output.h"
#include "status_text.h"

namespace lumarc_cli::commands {

namespace {

// Exchanges one APDU; the response in place, its status word last.
std::vector<std::uint8_t> Exchange(std::uint32_t (*cos)(std::uint8_t*, std::int32_t*),
                                   const std::vector<std::uint8_t>& command) {
    // Checked before the copy below, which would otherwise run past the end of the fixed-size
    // buffer. An APDU of exactly RF_APDU_BUFFER_SIZE bytes still passes.
    if (command.size() > RF_APDU_BUFFER_SIZE)
        throw Failure(kExitUsage, "APDU longer than 512 bytes");
    // The call writes its response over the command in this same buffer, so it gets the full size
    // and not the command's: a 5-byte command may bring back a far longer reply.
    std::vector<std::uint8_t> buffer(RF_APDU_BUFFER_SIZE);
    std::copy(command.begin(), command.end(), buffer.begin());
    // Goes in as the command's length and comes back as the response's, which the resize below
    // uses to cut off the unused tail.
    auto length = static_cast<std::int32_t>(command.size());
    Check(cos(buffer.data(), &length), "APDU " + cards::ToHex(command));
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// ---- apdu ----

// "MIFARE One 1K card, UID DEADBEEF, SAK 08", by the card's SAK.
std::string TypeACardText(const TypeACardInfo& info) {
    // Empty when the SAK matches no known type; the text then starts with the plain "Type A".
    const auto type = cards::TypeACardType(info.sak);
    return std::string(type ? cards::CardTypeTitle(*type) : "Type A") + " card, UID " +
           UidHex(info) + ", SAK " + cards::ToHex(&info.sak, 1);
}

// Activates the card for APDUs. A refusal names the card in the field when it cannot take
// APDUs at all, rather than leaving the reader's bare status.
void ActivateCard(bool typeB, const TypeACardInfo& typeA, std::uint8_t* response,
                  std::uint8_t* length) {
    const std::uint32_t status = RF_14443_RST(typeB ? 0x0A : 0x09, response, length);
    if (status == 0) {
        NoteReaderAnswered();
        return;
    }
    // SAK bit 6 (0x20) is how a Type A card says it speaks ISO14443-4.
    if (!typeB && (typeA.sak & 0x20) == 0)
        throw Failure(ExitForStatus(status),
                      "activating the card: the card in the field does not speak ISO14443-4: " +
                          TypeACardText(typeA));
    // A Type B activation that found no card is followed by a Type A search, purely to explain the
    // failure. The exit code still comes from the first status, and a failed search changes
    // nothing.
    TypeACardInfo other{};
    if (typeB && status == RF_NO_CARD && RF_14443A_Find(0x80, &other) == 0)
        throw Failure(ExitForStatus(status),
                      "activating the card: no Type B card answered; the card in the field is "
                      "Type A: " +
                          TypeACardText(other) + " (" + cards::StatusLine(status) + ")");
    Check(status, "activating the card");
}

struct ApduOptions {
    std::vector<std::string> apdus;
    std::string script;
    bool typeB = false;
};

// Both kinds of input become one list of script lines, complete before the reader is opened, so a
// bad argument ends the run with no card touched. The lines then run in order up to the first
// status word that does not match.
int Apdu(Session& session, const ApduOptions& o) {
    const std::string& script = o.script;
    const bool typeB = o.typeB;
    std::vector<ScriptLine> lines;
    if (!script.empty()) {
        if (!o.apdus.empty())
            throw Failure(kExitUsage, "give APDUs or --script, not both");
        lines = LoadApduScript(script);
    } else {
        if (o.apdus.empty())
            throw Failure(kExitUsage, "give at least one APDU, or --script FILE");
        for (const std::string& a : o.apdus)
            lines.push_back({0, HexArgument(a, "APDU"), ""});
    }
    session.Connect();
    std::uint8_t response[RF_RESET_RESPONSE_SIZE];
    std::uint8_t length = 0;
    const char* answerName = typeB ? "atqb" : "ats";
    // Runs at the start and at each reset line, overwriting response and length. A Type A card is
    // searched for afresh each time, since ActivateCard explains a refusal by its SAK.
    auto activate = [&] {
        const TypeACardInfo typeA = typeB ? TypeACardInfo{} : FindCard(0x80);
        ActivateCard(typeB, typeA, response, &length);
        if (!session.Json())
            std::cout << answerName << ": " << cards::ToHex(response, length) << "\n";
    };
    activate();
    // Kept as text now, because a reset line in the script overwrites response. The JSON reports
    // this first answer at the top and later ones in their own reset entries.
    const std::string firstAnswer = cards::ToHex(response, length);
    json exchanges = json::array();
    int exit = kExitOk;
    for (const ScriptLine& line : lines) {
        if (line.reset) {
            activate();
            if (session.Json())
                exchanges.push_back(
                    {{"reset", true}, {answerName, cards::ToHex(response, length)}});
            continue;
        }
        const auto reply = Exchange(RF_14443_COS, line.apdu);
        // The status word is the last two bytes: a reply of 01 02 90 00 gives sw1 90 and sw2 00. A
        // reply under two bytes gives zeros, which the size test in matches keeps from being
        // compared.
        const std::uint8_t sw1 = reply.size() >= 2 ? reply[reply.size() - 2] : 0;
        const std::uint8_t sw2 = reply.size() >= 2 ? reply.back() : 0;
        const bool matches = reply.size() >= 2 && StatusWordMatches(line.expected, sw1, sw2);
        if (session.Json()) {
            const std::size_t data = reply.size() >= 2 ? reply.size() - 2 : reply.size();
            exchanges.push_back(
                {{"command", cards::ToHex(line.apdu)},
                 {"response", cards::ToHex(reply)},
                 {"data", cards::ToHex(reply.data(), data)},
                 {"sw", reply.size() >= 2 ? cards::ToHex(reply.data() + data, 2) : ""},
                 {"expected", line.expected},
                 {"ok", matches}});
        } else {
            std::cout << "> " << cards::ToHex(line.apdu) << "\n< " << cards::ToHex(reply) << "\n";
        }
        // The exchange is already recorded or printed by now, so the failing one shows in the
        // output. Leaving the loop rather than the function lets the JSON below still be emitted,
        // with kExitCheck as the result.
        if (!matches) {
            std::cerr << "lumarc: " << script << ": line " << line.line << ": expected status word "
                      << line.expected << ", got "
                      << (reply.size() >= 2 ? cards::ToHex(&reply[reply.size() - 2], 2) : "none")
                      << "\n";
            exit = kExitCheck;
            break;
        }
    }
    if (session.Json())
        Emit({{answerName, firstAnswer}, {"exchanges", exchanges}});
    return exit;
}

// The parser fills the options after this function has returned. The lambda's copy of the shared
// pointer keeps them alive until the command runs; session is held by reference and must outlive
// it.
void DefineApdu(CLI::App* command, Session& session) {
    auto o = std::make_shared<ApduOptions>();
    command->add_option("HEX", o->apdus, "APDUs in hex");
    command->add_option(
        "--script", o->script,
        "file ('-': stdin): one APDU a line, '#' comments, optional '= SW' expected status "
        "word, 'reset' to activate the card again");
    command->add_flag("--type-b", o->typeB, "a Type B card (default Type A)");
    session.OnRun(command, [o, &session] { return Apdu(session, *o); });
}

// ---- sam ----

// --slot, --baud and --voltage of every SAM command.
struct SamSlotOptions {
    int slot = 1;
    int baud = 0;
    int voltage = 0;
};

// SamReset and SamApdu take any slot other than 1 as slot 2, so they rely on this range check.
void AddSamSlotOptions(CLI::App* command, SamSlotOptions* o) {
    command->add_option("--slot", o->slot, "1 or 2 (default 1)")->check(CLI::Range(1, 2));
    command->add_option("--baud", o->baud, "baud index 0 to 6")->check(CLI::Range(0, 6));
    command->add_option("--voltage", o->voltage, "voltage index 0 to 2")->check(CLI::Range(0, 2));
}

std::string SamReset(const SamSlotOptions& o) {
    std::uint8_t atr[RF_RESET_RESPONSE_SIZE];
    std::uint8_t length = 0;
    const std::uint32_t status = o.slot == 1 ? RF_SAM1_RST(o.baud, o.voltage, atr, &length)
                                             : RF_SAM2_RST(o.baud, o.voltage, atr, &length);
    Check(status, "resetting SAM " + std::to_string(o.slot));
    return cards::ToHex(atr, length);
}

int SamResetCommand(Session& session, const SamSlotOptions& o) {
    session.Connect();
    const std::string atr = SamReset(o);
    if (session.Json())
        Emit({{"slot", o.slot}, {"atr", atr}});
    else
        std::cout << "atr: " << atr << "\n";
    return kExitOk;
}

void DefineSamReset(CLI::App* command, Session& session) {
    auto o = std::make_shared<SamSlotOptions>();
    AddSamSlotOptions(command, o.get());
    session.OnRun(command, [o, &session] { return SamResetCommand(session, *o); });
}

struct SamApduOptions {
    SamSlotOptions slot;
    std::vector<std::string> apdus;
    bool noReset = false;
};

// All the hex is converted before connecting, so a bad last APDU stops the run before the first is
// sent. Status words are shown but not checked here, unlike in Apdu.
int SamApdu(Session& session, const SamApduOptions& o) {
    std::vector<std::vector<std::uint8_t>> commands;
    for (const std::string& a : o.apdus)
        commands.push_back(HexArgument(a, "APDU"));
    session.Connect();
    // The ATR is dropped. With --no-reset the baud and voltage options go unused, as this call
    // alone passes them on.
    if (!o.noReset)
        SamReset(o.slot);
    json exchanges = json::array();
    for (const auto& command : commands) {
        // The slot choice must match the one in SamReset, or the APDUs would go to a SAM other
        // than the one just reset.
        const auto reply = Exchange(o.slot.slot == 1 ? RF_SAM1_COS : RF_SAM2_COS, command);
        if (session.Json())
            exchanges.push_back(
                {{"command", cards::ToHex(command)}, {"response", cards::ToHex(reply)}});
        else
            std::cout << "> " << cards::ToHex(command) << "\n< " << cards::ToHex(reply) << "\n";
    }
    if (session.Json())
        Emit({{"slot", o.slot.slot}, {"exchanges", exchanges}});
    return kExitOk;
}

void DefineSamApdu(CLI::App* command, Session& session) {
    auto o = std::make_shared<SamApduOptions>();
    AddSamSlotOptions(command, &o->slot);
    command->add_option("HEX", o->apdus, "APDUs in hex")->required();
    command->add_flag("--no-reset", o->noReset, "the SAM is powered already");
    session.OnRun(command, [o, &session] { return SamApdu(session, *o); });
}

const Command kSamCommands[] = {
    {"reset", "power up the SAM: its ATR", DefineSamReset},
    {"apdu", "reset the SAM, then exchange APDUs", DefineSamApdu},
};

void DefineSam(CLI::App* command, Session& session) {
    command->require_subcommand(1);
    AddCommandTable(command, session, kSamCommands);
}

const Command kSmartCardCommands[] = {
    {"apdu", "activate an ISO14443-4 card and exchange APDUs", DefineApdu},
    {"sam", "the reader's SAM slots", DefineSam},
};

}  // namespace

void AddSmartCardCommands(CLI::App& app, Session& session) {
    AddCommandTable(&app, session, kSmartCardCommands);
}

}  // namespace lumarc_cli::commands
