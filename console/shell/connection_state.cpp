/*
 * Keeps the connected reader in one shared object, emits Changed once a new state is stored, and
 * builds the status text from the stored fields on request.
 */
#include "connection_state.h"

CConnectionState& CConnectionState::Instance() {
    static CConnectionState state;
    return state;
}

void CConnectionState::SetConnected(const ReaderConnection& reader) {
    connected_ = true;
    reader_ = reader;
    emit Changed();
}

void CConnectionState::SetDisconnected() {
    // A repeated disconnect emits nothing, whereas SetConnected emits even for the same reader.
    if (!connected_) {
        return;
    }
    connected_ = false;
    reader_ = {};
    emit Changed();
}

QString CConnectionState::Text() const {
    if (!connected_) {
        return tr("Not connected");
    }
    // A serial reader's name is its path: say it once.
    if (reader_.name == reader_.port || reader_.name.isEmpty()) {
        return tr("Connected: %1, %2").arg(reader_.port, reader_.protocol);
    }
    return tr("Connected: %1 (%2), %3").arg(reader_.name, reader_.port, reader_.protocol);
}
