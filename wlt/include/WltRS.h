/*
 * WltRS: turns the identity card's encoded photo file into a bitmap file.
 *
 * The encoded photo ("id.wlt") is a WebP image of exactly WLT_PHOTO_WIDTH x WLT_PHOTO_HEIGHT
 * pixels in at most WLT_MAX_BYTES bytes (see docs/id-photo.md). GetBmp decodes it and writes
 * the 24-bit bitmap "id.bmp" into the folder that holds the input file.
 *
 * The bitmap is written to a temporary file in that folder, synced and renamed into place, so on
 * any error no partial "id.bmp" appears and an existing "id.bmp" is left as it was. "id.bmp" is
 * created with mode 0600 (the holder's photo; on Windows with an access list for its owner
 * alone). Temporary files that a killed call left in the folder are removed by the next call
 * (see docs/id-photo.md).
 * Thread-safe as long as two calls do not target the same folder.
 */
#ifndef WLTRS_H
#define WLTRS_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(WLTRS_BUILDING)
#define WLT_API /* WltRS.dll's one export is listed in WltRS.def */
#elif defined(_WIN32)
#define WLT_API __declspec(dllimport)
#elif defined(__GNUC__)
#define WLT_API __attribute__((visibility("default")))
#else
#define WLT_API
#endif

#define WLT_PHOTO_WIDTH 102
#define WLT_PHOTO_HEIGHT 126
#define WLT_MAX_BYTES 1024

/* The only mode: write "id.bmp" beside the input file. */
#define WLT_MODE_BMP_FILE 1

/* Results of GetBmp. */
enum {
    WLT_OK = 0,
    WLT_ERR_ARGUMENT = 1,   /* path is null or empty, or mode is not WLT_MODE_BMP_FILE */
    WLT_ERR_UNREADABLE = 2, /* the file is missing, not a regular file, or cannot be read */
    WLT_ERR_LENGTH = 3,     /* the file is empty or longer than WLT_MAX_BYTES */
    WLT_ERR_MALFORMED = 4,  /* the bytes are not a decodable still WebP image */
    WLT_ERR_DIMENSIONS = 5, /* a WebP image, but not WLT_PHOTO_WIDTH x WLT_PHOTO_HEIGHT */
    WLT_ERR_WRITE = 6       /* "id.bmp" could not be written into the input's folder */
};

/*
 * Decodes the photo file at path (a narrow, NUL-terminated file name; on Windows in the ANSI
 * code page, as the system's "A" functions take it) and writes "id.bmp" into the same folder.
 * Returns WLT_OK or one of the WLT_ERR_ codes above.
 */
WLT_API int GetBmp(const char* path, int mode);

#ifdef __cplusplus
}
#endif

#endif /* WLTRS_H */
