import { beforeEach, describe, expect, it } from "vitest";
import { adminApi } from "./admin-api";
import { analyticsApi } from "./analytics-api";
import { authApi } from "./auth-api";
import { conversationsApi } from "./conversations-api";
import { createEventApi } from "./create-event-api";
import { eventsApi } from "./events-api";
import { exportsApi } from "./exports-api";
import { extProfileApi } from "./ext-profile-api";
import { feedApi } from "./feed-api";
import { followApi } from "./follow-api";
import { geofencesApi } from "./geofences-api";
import { notificationsApi } from "./notifications-api";
import { pricingApi } from "./pricing-api";
import { profileApi } from "./profile-api";
import { searchApi } from "./search-api";
import { clearTokens } from "./session-tokens";
import { teamApi } from "./team-api";
import { textBlastsApi } from "./text-blasts-api";
import { installFakeFetch, sentJson } from "./testing/fake-fetch";
import { venuesApi } from "./venues-api";
import { walletApi } from "./wallet-api";

beforeEach(async () => {
  await clearTokens();
});

type Case = [operation: string, call: () => Promise<unknown>, method: string, path: string, body?: unknown];

const E = "ev1";

const cases: Case[] = [
  // identity and profile
  [
    "authApi.requestOtp",
    () => authApi.requestOtp("+15551234567"),
    "POST",
    "/api/auth/request-otp",
    { phoneNumber: "+15551234567" },
  ],
  ["authApi.getCurrentUser", () => authApi.getCurrentUser(), "GET", "/api/auth/me"],
  ["profileApi.getProfile", () => profileApi.getProfile(), "GET", "/api/auth/me"],
  ["profileApi.updateProfile", () => profileApi.updateProfile({ bio: "hi" }), "PATCH", "/api/auth/me", { bio: "hi" }],
  [
    "profileApi.getUserPosts default page",
    () => profileApi.getUserPosts(7),
    "GET",
    "/api/users/7/posts?page=1&limit=20",
  ],
  [
    "extProfileApi.getUserPosts page 3",
    () => extProfileApi.getUserPosts(7, 3),
    "GET",
    "/api/users/7/posts?page=3&limit=20",
  ],
  [
    "extProfileApi.updateProfile",
    () => extProfileApi.updateProfile({ firstName: "Ana" }),
    "PUT",
    "/api/users/profile",
    { firstName: "Ana" },
  ],
  [
    "extProfileApi.setPassword",
    () => extProfileApi.setPassword("s3cret"),
    "POST",
    "/api/auth/set-password",
    { password: "s3cret" },
  ],
  [
    "extProfileApi.checkUsername escapes",
    () => extProfileApi.checkUsername("ana b"),
    "GET",
    "/api/users/check-username/ana%20b",
  ],
  ["extProfileApi.getProfile", () => extProfileApi.getProfile(), "GET", "/api/auth/me"],
  [
    "extProfileApi.getAvatarPresignedUrl",
    () => extProfileApi.getAvatarPresignedUrl("image/png", "me.png"),
    "POST",
    "/api/users/avatar/presigned-url",
    { contentType: "image/png", fileName: "me.png" },
  ],
  [
    "extProfileApi.confirmUpload",
    () => extProfileApi.confirmUpload("f1"),
    "POST",
    "/api/users/avatar/confirm",
    { fileId: "f1" },
  ],
  // events
  ["eventsApi.getEvent", () => eventsApi.getEvent(E), "GET", "/api/events/ev1"],
  [
    "eventsApi.getEventAttendees page and limit",
    () => eventsApi.getEventAttendees(E, { page: 2, limit: 30 }),
    "GET",
    "/api/events/ev1/attendees?page=2&limit=30",
  ],
  [
    "eventsApi.getEventAttendees form-encodes",
    () => eventsApi.getEventAttendees(E, { page: 1, limit: 30, search: "a b", status: "checked_in" }),
    "GET",
    "/api/events/ev1/attendees?page=1&limit=30&search=a+b&status=checked_in",
  ],
  [
    "eventsApi.getEventAttendees skips empty values",
    () => eventsApi.getEventAttendees(E, { page: 0, search: "", status: "no_show" }),
    "GET",
    "/api/events/ev1/attendees?status=no_show",
  ],
  [
    "exportsApi.exportEventAttendees",
    () => exportsApi.exportEventAttendees(E, { search: "a b", status: "checked_in" }),
    "POST",
    "/api/events/ev1/attendees/export",
    { search: "a b", status: "checked_in" },
  ],
  ["exportsApi.exportContacts", () => exportsApi.exportContacts(), "POST", "/api/owner-contacts/export", {}],
  [
    "exportsApi.exportContacts with a search",
    () => exportsApi.exportContacts("ann"),
    "POST",
    "/api/owner-contacts/export",
    { search: "ann" },
  ],
  [
    "eventsApi.getEventAttendees without options",
    () => eventsApi.getEventAttendees(E),
    "GET",
    "/api/events/ev1/attendees",
  ],
  [
    "eventsApi.getOwnerContacts without options keeps the ?",
    () => eventsApi.getOwnerContacts(),
    "GET",
    "/api/owner-contacts?",
  ],
  [
    "eventsApi.getOwnerContacts",
    () => eventsApi.getOwnerContacts({ page: 2, limit: 25, search: "ana&co" }),
    "GET",
    "/api/owner-contacts?page=2&limit=25&search=ana%26co",
  ],
  ["eventsApi.rsvpToEvent", () => eventsApi.rsvpToEvent(E), "POST", "/api/events/ev1/rsvp"],
  [
    "eventsApi.waitlistEvent",
    () => eventsApi.waitlistEvent(E),
    "POST",
    "/api/events/ev1/rsvp",
    { status: "requested" },
  ],
  ["eventsApi.updateProfile", () => eventsApi.updateProfile({ bio: "x" }), "PATCH", "/api/auth/me", { bio: "x" }],
  [
    "createEventApi.create leaves out fields without a value",
    () => createEventApi.create({ name: "Gala", description: "", location: undefined, isPaid: false, maxCapacity: 80 }),
    "POST",
    "/api/events",
    { name: "Gala", isPaid: false, maxCapacity: 80 },
  ],
  ["createEventApi.publish", () => createEventApi.publish(E), "PATCH", "/api/events/ev1", { status: "published" }],
  // pricing and promo codes
  ["pricingApi.getTiers", () => pricingApi.getTiers(E), "GET", "/api/events/ev1/pricing/tiers"],
  [
    "pricingApi.createTier",
    () => pricingApi.createTier(E, { name: "VIP" }),
    "POST",
    "/api/events/ev1/pricing/tiers",
    { name: "VIP" },
  ],
  ["pricingApi.deleteTier", () => pricingApi.deleteTier(E, "t1"), "DELETE", "/api/events/ev1/pricing/tiers/t1"],
  [
    "pricingApi.createPricingRule",
    () => pricingApi.createPricingRule(E, "t1", { priceCents: 500 }),
    "POST",
    "/api/events/ev1/pricing/tiers/t1/pricing",
    { priceCents: 500 },
  ],
  [
    "pricingApi.deletePricingRule",
    () => pricingApi.deletePricingRule(E, "t1", "r1"),
    "DELETE",
    "/api/events/ev1/pricing/tiers/t1/pricing/r1",
  ],
  ["pricingApi.getPromoCodes", () => pricingApi.getPromoCodes(E), "GET", "/api/events/ev1/promo-codes"],
  [
    "pricingApi.createPromoCode",
    () => pricingApi.createPromoCode(E, { code: "VIP10" }),
    "POST",
    "/api/events/ev1/promo-codes",
    { code: "VIP10" },
  ],
  ["pricingApi.deletePromoCode", () => pricingApi.deletePromoCode(E, "c1"), "DELETE", "/api/events/ev1/promo-codes/c1"],
  [
    "pricingApi.togglePromoCode off",
    () => pricingApi.togglePromoCode(E, "c1", false),
    "PATCH",
    "/api/events/ev1/promo-codes/c1",
    { isActive: false },
  ],
  // team
  ["teamApi.getMembers", () => teamApi.getMembers(E), "GET", "/api/events/ev1/team/members?limit=100"],
  ["teamApi.getRoles", () => teamApi.getRoles(E), "GET", "/api/events/ev1/team/roles"],
  ["teamApi.getInvitations", () => teamApi.getInvitations(E), "GET", "/api/events/ev1/team/invitations?limit=100"],
  ["teamApi.getStats", () => teamApi.getStats(E), "GET", "/api/events/ev1/team/stats"],
  [
    "teamApi.inviteByUserId",
    () => teamApi.inviteByUserId(E, 5, "r2"),
    "POST",
    "/api/events/ev1/team/invite-user",
    { userId: 5, roleId: "r2" },
  ],
  [
    "teamApi.updateMemberRole",
    () => teamApi.updateMemberRole(E, "m1", "r2"),
    "PATCH",
    "/api/events/ev1/team/members/m1/role",
    { roleId: "r2" },
  ],
  ["teamApi.removeMember", () => teamApi.removeMember(E, "m1"), "DELETE", "/api/events/ev1/team/members/m1"],
  [
    "teamApi.cancelInvitation",
    () => teamApi.cancelInvitation(E, "i1"),
    "DELETE",
    "/api/events/ev1/team/invitations/i1",
  ],
  [
    "teamApi.createRole",
    () => teamApi.createRole(E, { name: "Door" }),
    "POST",
    "/api/events/ev1/team/roles",
    { name: "Door" },
  ],
  ["teamApi.deleteRole", () => teamApi.deleteRole(E, "r2"), "DELETE", "/api/events/ev1/team/roles/r2"],
  // geofences
  ["geofencesApi.getEventGeofences", () => geofencesApi.getEventGeofences(E), "GET", "/api/geofences?eventId=ev1"],
  [
    "geofencesApi.createGeofence",
    () => geofencesApi.createGeofence({ name: "Door" }),
    "POST",
    "/api/geofences",
    { name: "Door" },
  ],
  [
    "geofencesApi.updateGeofence",
    () => geofencesApi.updateGeofence("g1", { radiusMeters: 50 }),
    "PATCH",
    "/api/geofences/g1",
    { radiusMeters: 50 },
  ],
  ["geofencesApi.deleteGeofence", () => geofencesApi.deleteGeofence("g1"), "DELETE", "/api/geofences/g1"],
  [
    "geofencesApi.toggleGeofence",
    () => geofencesApi.toggleGeofence("g1", true),
    "PATCH",
    "/api/geofences/g1/toggle",
    { enabled: true },
  ],
  ["geofencesApi.getAlerts", () => geofencesApi.getAlerts("g1"), "GET", "/api/geofences/g1/alerts?limit=50"],
  // analytics
  [
    "analyticsApi.getDashboardTimeSeries default range",
    () => analyticsApi.getDashboardTimeSeries(),
    "GET",
    "/api/analytics/dashboard/timeseries?range=1M",
  ],
  [
    "analyticsApi.getRevenueTimeSeries",
    () => analyticsApi.getRevenueTimeSeries("1Y"),
    "GET",
    "/api/analytics/revenue/timeseries?range=1Y",
  ],
  [
    "analyticsApi.getEventTimeSeries",
    () => analyticsApi.getEventTimeSeries(E, "1D"),
    "GET",
    "/api/analytics/events/ev1/timeseries?range=1D",
  ],
  [
    "analyticsApi.getEventRevenueTimeSeries default range",
    () => analyticsApi.getEventRevenueTimeSeries(E),
    "GET",
    "/api/analytics/events/ev1/revenue/timeseries?range=1M",
  ],
  [
    "analyticsApi.getMarketingStats",
    () => analyticsApi.getMarketingStats(E),
    "GET",
    "/api/analytics/events/ev1/marketing/stats",
  ],
  [
    "analyticsApi.getManyMarketingStats",
    () => analyticsApi.getManyMarketingStats([E, 7, 12]),
    "GET",
    "/api/analytics/marketing-stats?eventIds=ev1%2C7%2C12",
  ],
  // venues
  ["venuesApi.getMyVenues", () => venuesApi.getMyVenues(), "GET", "/api/venues?myVenues=true"],
  ["venuesApi.getVenue", () => venuesApi.getVenue("v1"), "GET", "/api/venues/v1"],
  ["venuesApi.getVenueEvents", () => venuesApi.getVenueEvents("v1"), "GET", "/api/venues/v1/events"],
  // conversations
  ["conversationsApi.getConversations", () => conversationsApi.getConversations(), "GET", "/api/conversations"],
  [
    "conversationsApi.createConversation",
    () => conversationsApi.createConversation([1, 2], "Crew"),
    "POST",
    "/api/conversations",
    { memberIds: [1, 2], name: "Crew" },
  ],
  [
    "conversationsApi.getMessages first page",
    () => conversationsApi.getMessages("c1"),
    "GET",
    "/api/conversations/c1/messages?limit=50",
  ],
  [
    "conversationsApi.getMessages later page",
    () => conversationsApi.getMessages("c1", "2024-05-01T10:00:00Z"),
    "GET",
    "/api/conversations/c1/messages?limit=50&cursor=2024-05-01T10%3A00%3A00Z",
  ],
  [
    "conversationsApi.sendMessage",
    () => conversationsApi.sendMessage("c1", { type: "text", text: "hi" }),
    "POST",
    "/api/conversations/c1/messages",
    { type: "text", text: "hi" },
  ],
  [
    "conversationsApi.markRead sends {}",
    () => conversationsApi.markRead("c1"),
    "POST",
    "/api/conversations/c1/read",
    {},
  ],
  [
    "conversationsApi.deleteMessage",
    () => conversationsApi.deleteMessage("m1"),
    "DELETE",
    "/api/conversations/messages/m1",
  ],
  [
    "conversationsApi.pinConversation",
    () => conversationsApi.pinConversation("c1"),
    "PATCH",
    "/api/conversations/c1/pin",
    {},
  ],
  [
    "conversationsApi.unpinConversation",
    () => conversationsApi.unpinConversation("c1"),
    "PATCH",
    "/api/conversations/c1/unpin",
    {},
  ],
  [
    "conversationsApi.leaveConversation",
    () => conversationsApi.leaveConversation("c1"),
    "POST",
    "/api/conversations/c1/leave",
    {},
  ],
  // text blasts
  ["textBlastsApi.getCrossEventBlasts", () => textBlastsApi.getCrossEventBlasts(), "GET", "/api/text-blasts"],
  [
    "textBlastsApi.getCrossEventRecipientCount",
    () => textBlastsApi.getCrossEventRecipientCount(),
    "GET",
    "/api/text-blasts/recipient-count",
  ],
  [
    "textBlastsApi.sendCrossEventBlast",
    () => textBlastsApi.sendCrossEventBlast("Doors at 8"),
    "POST",
    "/api/text-blasts",
    { message: "Doors at 8" },
  ],
  ["textBlastsApi.getEventBlasts", () => textBlastsApi.getEventBlasts(E), "GET", "/api/events/ev1/text-blasts"],
  [
    "textBlastsApi.getEventRecipientCount default audience",
    () => textBlastsApi.getEventRecipientCount(E),
    "GET",
    "/api/events/ev1/text-blasts/recipient-count?audience=all",
  ],
  [
    "textBlastsApi.sendEventBlast default audience",
    () => textBlastsApi.sendEventBlast(E, "Doors at 8"),
    "POST",
    "/api/events/ev1/text-blasts",
    { message: "Doors at 8", audience: "all" },
  ],
  [
    "textBlastsApi.sendEventBlast checked in",
    () => textBlastsApi.sendEventBlast(E, "Thanks", "checked_in"),
    "POST",
    "/api/events/ev1/text-blasts",
    { message: "Thanks", audience: "checked_in" },
  ],
  // wallet
  ["walletApi.getAccountStatus", () => walletApi.getAccountStatus(), "GET", "/api/stripe-connect/accounts/status"],
  ["walletApi.getBalance", () => walletApi.getBalance(), "GET", "/api/stripe-connect/payouts/balance"],
  [
    "walletApi.getExternalAccounts",
    () => walletApi.getExternalAccounts(),
    "GET",
    "/api/stripe-connect/payouts/external-accounts",
  ],
  [
    "walletApi.getEarnings defaults",
    () => walletApi.getEarnings(),
    "GET",
    "/api/stripe-connect/earnings?page=1&limit=20",
  ],
  ["walletApi.getPayouts", () => walletApi.getPayouts(2, 10), "GET", "/api/stripe-connect/payouts?page=2&limit=10"],
  [
    "walletApi.createPayout leaves out a missing destination",
    () => walletApi.createPayout(1250),
    "POST",
    "/api/stripe-connect/payouts/create",
    { amount: 1250 },
  ],
  [
    "walletApi.createPayout with a destination",
    () => walletApi.createPayout(1250, "ba_1"),
    "POST",
    "/api/stripe-connect/payouts/create",
    { amount: 1250, destination: "ba_1" },
  ],
  ["walletApi.transferFunds", () => walletApi.transferFunds(), "POST", "/api/stripe-connect/payouts/transfer"],
  // social
  ["feedApi.getFeed", () => feedApi.getFeed("following"), "GET", "/api/feed?tab=following&page=1&limit=20"],
  ["feedApi.likePost", () => feedApi.likePost("p1"), "POST", "/api/posts/p1/like"],
  ["feedApi.unlikePost", () => feedApi.unlikePost("p1"), "DELETE", "/api/posts/p1/like"],
  ["feedApi.deletePost", () => feedApi.deletePost("p1"), "DELETE", "/api/posts/p1"],
  ["feedApi.getComments", () => feedApi.getComments("p1"), "GET", "/api/posts/p1/comments"],
  ["feedApi.addComment", () => feedApi.addComment("p1", "Nice"), "POST", "/api/posts/p1/comments", { text: "Nice" }],
  [
    "feedApi.createPost without an event",
    () => feedApi.createPost({ text: "Hello", isPublic: true }),
    "POST",
    "/api/posts",
    { text: "Hello", isPublic: true },
  ],
  ["followApi.getFollowers", () => followApi.getFollowers(9), "GET", "/api/users/9/followers"],
  ["followApi.getFollowing", () => followApi.getFollowing(9), "GET", "/api/users/9/following"],
  ["followApi.follow", () => followApi.follow(9), "POST", "/api/users/9/follow"],
  ["followApi.unfollow", () => followApi.unfollow(9), "DELETE", "/api/users/9/follow"],
  ["searchApi.search escapes", () => searchApi.search("jazz & soul"), "GET", "/api/search?q=jazz%20%26%20soul"],
  ["searchApi.getSuggestions", () => searchApi.getSuggestions(), "GET", "/api/search/suggestions"],
  [
    "notificationsApi.getNotifications",
    () => notificationsApi.getNotifications(),
    "GET",
    "/api/notifications?page=1&limit=20",
  ],
  [
    "notificationsApi.getUnreadCount",
    () => notificationsApi.getUnreadCount(),
    "GET",
    "/api/notifications/unread-count",
  ],
  [
    "notificationsApi.markRead sends no body",
    () => notificationsApi.markRead("n1"),
    "PATCH",
    "/api/notifications/n1/read",
  ],
  ["notificationsApi.markAllRead", () => notificationsApi.markAllRead(), "POST", "/api/notifications/read-all"],
  // administration
  ["adminApi.getStats", () => adminApi.getStats(), "GET", "/api/admin/stats"],
  ["adminApi.getActivity default", () => adminApi.getActivity(), "GET", "/api/admin/activity?limit=20"],
  ["adminApi.getUsers without search", () => adminApi.getUsers(), "GET", "/api/admin/users?page=1&limit=20"],
  ["adminApi.getUsers with empty search", () => adminApi.getUsers(2, ""), "GET", "/api/admin/users?page=2&limit=20"],
  [
    "adminApi.getUsers escapes the search",
    () => adminApi.getUsers(1, "ana lopez"),
    "GET",
    "/api/admin/users?page=1&limit=20&search=ana%20lopez",
  ],
  ["adminApi.getEvents", () => adminApi.getEvents(3), "GET", "/api/admin/events?page=3&limit=20"],
  ["adminApi.getPosts", () => adminApi.getPosts(), "GET", "/api/admin/posts?page=1&limit=20"],
  [
    "adminApi.updateUserStatus",
    () => adminApi.updateUserStatus(4, "blocked"),
    "PATCH",
    "/api/admin/users/4/status",
    { status: "blocked" },
  ],
  [
    "adminApi.updateUserVerified",
    () => adminApi.updateUserVerified(4, false),
    "PATCH",
    "/api/admin/users/4/verified",
    { verified: false },
  ],
  ["adminApi.deleteAdminEvent", () => adminApi.deleteAdminEvent(E), "DELETE", "/api/admin/events/ev1"],
  ["adminApi.deleteEvent", () => adminApi.deleteEvent(E), "DELETE", "/api/admin/events/ev1"],
  ["adminApi.deleteAdminPost", () => adminApi.deleteAdminPost("p1"), "DELETE", "/api/admin/posts/p1"],
  ["adminApi.deletePost", () => adminApi.deletePost("p1"), "DELETE", "/api/admin/posts/p1"],
  ["adminApi.deleteUser", () => adminApi.deleteUser(4), "DELETE", "/api/admin/users/4"],
  ["adminApi.approveEvent", () => adminApi.approveEvent(E), "PATCH", "/api/admin/events/ev1/approve"],
  ["adminApi.rejectEvent", () => adminApi.rejectEvent(E), "PATCH", "/api/admin/events/ev1/reject"],
  // path parameters are encoded, so a value cannot reach another path
  [
    "a path parameter with a slash stays one segment",
    () => eventsApi.getEvent("../admin/stats"),
    "GET",
    "/api/events/..%2Fadmin%2Fstats",
  ],
  [
    "a path parameter with a query stays in its segment",
    () => followApi.follow("9?x=1#y"),
    "POST",
    "/api/users/9%3Fx%3D1%23y/follow",
  ],
];

describe("catalogue requests", () => {
  it.each(cases)("%s", async (_operation, call, method, path, body) => {
    const requests = installFakeFetch();
    await call();
    expect(requests).toHaveLength(1);
    expect({ method: requests[0]?.method, path: requests[0]?.path }).toEqual({ method, path });
    expect(sentJson(requests[0])).toEqual(body);
  });

  it("verifyOtp sends the code with the web device record", async () => {
    const requests = installFakeFetch();
    await authApi.verifyOtp("+15551234567", "012345");
    expect(requests[0]?.path).toBe("/api/auth/verify-otp");
    expect(sentJson(requests[0])).toEqual({
      phoneNumber: "+15551234567",
      code: "012345",
      deviceInfo: { platform: "web", deviceType: "web", userAgent: navigator.userAgent },
    });
  });
});
