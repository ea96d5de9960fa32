/*
 * Maps each CgelStatus to a fixed English message.
 */
#include "columnar/format/CgelTypes.h"

namespace cgel {

const char* cgelStatusText(CgelStatus status) {
    switch (status) {
        case CgelStatus::kOk:
            return "ok";
        case CgelStatus::kHeaderCorrupted:
            return "the header is too short or its magic is wrong";
        case CgelStatus::kHeaderTruncated:
            return "the file ends inside the header";
        case CgelStatus::kHeaderBroken:
            return "the header's contents are inconsistent";
        case CgelStatus::kChecksumMismatch:
            return "checksum mismatch";
        case CgelStatus::kBodyCorrupted:
            return "a compressed body does not decode";
        case CgelStatus::kOutOfBounds:
            return "an offset or length lies outside the data";
    }
    // Reached only for a value matching no enumerator, such as one made by casting an integer.
    return "unknown status";
}

}  // namespace cgel
