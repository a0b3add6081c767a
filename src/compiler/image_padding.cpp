/*
 * Appends the zero bytes that bring an image stream to whole words.
 */
#include "compiler/image_padding.hpp"

namespace tarvek {

void padImageToWords(std::ostream& image) {
    image.seekp(0, std::ios::end);
    // On a failed stream tellp() returns -1, which is no multiple of 4, so without the state check
    // the loop would not end.
    while (image && image.tellp() % 4 != 0) {
        image.put('\0');
    }
}

}  // namespace tarvek
