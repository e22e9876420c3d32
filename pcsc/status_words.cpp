#include "status_words.h"

#include "lumarc.h"

namespace pcsc {

namespace {

// The reader's refusals that mean the card's access rules said no: not authenticated for that
// sector, access bits forbidding it, a locked page, a blocked sector.
bool RefusedByAccessRules(std::uint32_t status) {
    return status == 0x07 || status == 0x08 || status == 0x0A || status == 0x0E;
}

}  // namespace

Verdict MapExchangeStatus(std::uint32_t status) {
    if (status == 0)
        return Verdict::Answer;
    if (status == RF_NO_CARD)
        return Verdict::CardGone;
    if (status == RF_ERR_NOT_CONNECTED || status == RF_ERR_PORT_NOT_OPEN)
        return Verdict::ReaderGone;
    return Verdict::Communication;
}

StatusOutcome MapCardStatus(std::uint32_t status, CardStep step) {
    const Verdict verdict = MapExchangeStatus(status);
    // A card that answered with a refusal is still there; only its status word differs.
    if (verdict != Verdict::Communication || status >= RF_ERR_NOT_CONNECTED)
        return {verdict, sw::kOk};
    if (step == CardStep::Authenticate)
        return {Verdict::Answer, sw::kNoInformation};
    if (RefusedByAccessRules(status))
        return {Verdict::Answer, sw::kSecurityNotSatisfied};
    if (status == 0x04)
        return {Verdict::Answer, sw::kWrongParameters};  // block or page not on the card
    return {Verdict::Answer, sw::kNoInformation};
}

}  // namespace pcsc
