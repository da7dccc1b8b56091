/*
 * Holds fixed name and venue lists and hands them out as read-only spans. The arrays are
 * compile-time constants with static storage and their views point at string literals, so the
 * spans stay valid for the whole run and can be kept without copying. Each span takes its length
 * from its array, so adding an entry needs no other change here.
 */
#include "demo/people.hpp"

namespace tavelo::demo {
namespace {

// 50 entries; with the 40 surnames they allow 2,000 different full names before a pair has to
// repeat.
constexpr std::string_view firsts[] = {
    "Ava",   "Liam",  "Noah",  "Emma", "Olivia", "Mia",   "Lucas", "Amara", "Zoe",  "Ethan", "Isla",  "Mateo",  "Chloe",
    "Leo",   "Nora",  "Kai",   "Aria", "Omar",   "Priya", "Diego", "Hana",  "Theo", "Ruby",  "Jonah", "Sofia",  "Malik",
    "Grace", "Felix", "Layla", "Hugo", "Iris",   "Ezra",  "Maya",  "Jin",   "Lena", "Oscar", "Nia",   "Rafael", "Elena",
    "Samir", "Tess",  "Andre", "Yara", "Caleb",  "Freya", "Marco", "Ines",  "Dev",  "Clara", "Tobias"};
constexpr std::string_view lasts[] = {
    "Carter", "Nguyen", "Okafor", "Silva",  "Kim",     "Patel",   "Garcia",  "Rossi",   "Schmidt", "Haddad",
    "Novak",  "Brooks", "Tanaka", "Murphy", "Alvarez", "Cohen",   "Dubois",  "Ivanova", "Mensah",  "Lindqvist",
    "Park",   "Reyes",  "Walsh",  "Bauer",  "Costa",   "Adeyemi", "Fischer", "Morales", "Sato",    "Bennett",
    "Khan",   "Larsen", "Moreau", "Owens",  "Petrov",  "Quinn",   "Rahman",  "Santos",  "Turner",  "Vega"};
// Some names hold an ampersand or an apostrophe, so they need binding in SQL and escaping in
// markup.
constexpr std::string_view events[] = {
    "Midnight Jazz Sessions", "Rooftop Sunset Social",     "Neon Nights Warehouse",
    "Velvet Soul Revue",      "Summer Solstice Rave",      "Brunch Beats",
    "Harbor Lights Gala",     "Deep House Sundays",        "Vinyl & Vino",
    "Afrobeats Block Party",  "Silent Disco Under Stars",  "Latin Heat Fridays",
    "Indie Showcase Live",    "Techno Cathedral",          "Garden Party Grooves",
    "Retro Roller Disco",     "Comedy & Cocktails",        "Open Air Cinema",
    "Founders Mixer",         "Halloween Masquerade",      "New Year's Eve Countdown",
    "Valentine's Slow Jams",  "Spring Awakening Festival", "Lunar New Year Lantern Night"};
// Values follow the field order of venue_seed; all five fields are string views, so a swapped pair
// would still compile.
constexpr venue_seed venues[] = {
    {"The Velvet Room", "214 Orchard St", "New York", "NY",
     "An intimate jazz lounge with velvet booths and a late bar."},
    {"Harbor Hall", "1 Pier Rd", "Brooklyn", "NY", "A converted waterfront warehouse for 1,200 guests."},
    {"Skyline Rooftop", "88 W 35th St", "New York", "NY", "Open-air rooftop terrace with skyline views."},
    {"Warehouse 9", "9 Industrial Ave", "Jersey City", "NJ", "Raw concrete, big sound, long nights."},
    {"Luna Garden", "450 Park Slope Ave", "Brooklyn", "NY", "A lantern-lit garden for daytime parties and brunches."},
};

}  // namespace

std::span<const std::string_view> first_names() { return firsts; }
std::span<const std::string_view> last_names() { return lasts; }
std::span<const std::string_view> event_names() { return events; }
std::span<const venue_seed> venue_seeds() { return venues; }

}  // namespace tavelo::demo
