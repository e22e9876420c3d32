/* A program of a library user: lists the readers, opens the one named on the command line and
 * asks it for its identification and a card. Exit 0 only when both answered. */
#include <WltRS.h>
#include <lumarc.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: consumer DEVICE-PATH\n");
        return 2;
    }
    /* The photo decoder links too: a null path is its argument error. */
    if (GetBmp(NULL, WLT_MODE_BMP_FILE) != WLT_ERR_ARGUMENT) {
        fprintf(stderr, "GetBmp(NULL) did not refuse the argument\n");
        return 1;
    }
    RF_RefreshDev();
    uint32_t count = RF_GetDevCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (strcmp(RF_GetDevPath(i), argv[1]) != 0)
            continue;
        uint32_t status = RF_ConnectDev(i, "9600,N,8,1", RF_PROTOCOL_QM318);
        if (status != RF_OK) {
            fprintf(stderr, "connect: 0x%04X\n", (unsigned)status);
            return 1;
        }
        uint8_t info[RF_DEV_INFO_SIZE + 1] = {0};
        int32_t infoLength = 0;
        status = RF_DevInfo(info, &infoLength);
        if (status != RF_OK) {
            fprintf(stderr, "info: 0x%04X\n", (unsigned)status);
            return 1;
        }
        TypeACardInfo card;
        memset(&card, 0, sizeof card);
        status = RF_14443A_Find(0x00, &card) /* REQA */;
        RF_DisconnectDev();
        if (status != RF_OK) {
            fprintf(stderr, "find: 0x%04X\n", (unsigned)status);
            return 1;
        }
        printf("reader: %.*s\n", (int)infoLength, (const char*)info);
        printf("card uid:");
        for (int b = 0; b < card.uidLength; ++b)
            printf(" %02X", card.uid[b]);
        printf("\n");
        return 0;
    }
    fprintf(stderr, "%s is not in the device list (%u entries)\n", argv[1], (unsigned)count);
    return 1;
}
