#pragma once
// Where the maker of the program is found on the web, and how such an address is opened.
// The addresses are settings of the distribution rather than code: whoever ships the
// program changes them here, and only here.
#include <QDesktopServices>
#include <QUrl>
#include <functional>

namespace makerlinks {

// The maker's web page: the info window's link label and its credits show it.
inline constexpr char kWebAddress[] = "https://paperloom.example.org/";

// The maker's wish list at an online shop ("Amazon" in the donation window).
inline constexpr char kWishListAddress[] = "https://shop.example.com/wishlist/paperloom";

// The payment service whose donation form "Paypal" opens, and the maker's account there.
inline constexpr char kPaymentService[] = "https://www.paypal.com";
inline constexpr char kPaymentAccount[] = "donations@paperloom.example.org";

}  // namespace makerlinks

// Opens a web address in the default browser. Windows take one, so that tests can see the
// address instead of starting a browser.
using TUrlOpener = std::function<void(const QUrl& address)>;

inline void OpenInBrowser(const QUrl& address) {
  QDesktopServices::openUrl(address);
}
