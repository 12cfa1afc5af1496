// PNG row filtering for 4-byte pixels with libpng's adaptive choice: each
// row gets the filter (None, Sub, Up, Average, Paeth) whose output has the
// smallest sum of absolute values read as signed bytes; ties go to the
// earlier filter in that order. Like libpng, an image one pixel wide tries
// only None and Up, one row high only None and Sub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvanta::image {

// Scratch space for filtering rows of one width; reused from row to row.
class RowFilter {
public:
    RowFilter(uint32_t width, uint32_t height);

    // Writes the filter type byte and the row_bytes filtered bytes to out.
    // prior is the row above, or nullptr for the first row of the image.
    void filter(const uint8_t* row, const uint8_t* prior, uint8_t* out);

private:
    size_t row_bytes_;
    bool allowed_[5];
    std::vector<uint8_t> zeros_;
    std::vector<uint8_t> scratch_;  // Sub, Up, Average, Paeth outputs
};

}  // namespace orvanta::image
