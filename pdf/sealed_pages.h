#pragma once

// Which pages already carry a seal of this program: a page whose content
// draws the seal's form (under the resource name the stamp gives it), or
// that has the stamp annotation a signed file gets.

#include <qpdf/QPDFPageObjectHelper.hh>

#include <vector>

namespace sealora::pdf {

bool CarriesOurSeal(QPDFPageObjectHelper& page);

// The numbers (from 1) of such pages among `pages`.
std::vector<int> SealedPages(std::vector<QPDFPageObjectHelper>& pages);

} // namespace sealora::pdf
