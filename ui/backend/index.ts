// The backend layer's public surface: the request client, the session functions and the catalogue.
export { apiClient } from "./api-client";
export { BACKEND_URL, SITE_URL, SUPPORT_EMAIL } from "./config";
export { ApiError } from "./api-error";
export { invokeNative } from "./native-command";
export { request } from "./request";
export type { HttpMethod } from "./request";
export { clearTokens, getAccessToken, loadTokens, onTokensCleared, setTokens } from "./session-tokens";
export { refreshAccessToken } from "./token-refresh";
export { restoreSession } from "./session-restore";

export { authApi } from "./auth-api";
export { profileApi } from "./profile-api";
export { extProfileApi } from "./ext-profile-api";
export { uploadAvatar } from "./avatar-upload";
export { eventsApi } from "./events-api";
export { createEventApi } from "./create-event-api";
export { contactImportApi } from "./contact-import-api";
export type { ContactFile, ImportPreview, ImportResult } from "./contact-import-api";
export { pricingApi } from "./pricing-api";
export { teamApi } from "./team-api";
export { geofencesApi } from "./geofences-api";
export { downloadExport, exportsApi } from "./exports-api";
export type { ExportAddress } from "./exports-api";
export { analyticsApi, DEFAULT_TIME_RANGE, MARKETING_STATS_BATCH_LIMIT, TIME_RANGES } from "./analytics-api";
export type {
  DashboardTimeSeries,
  EventMarketingStats,
  EventRevenueTimeSeries,
  EventTimeSeries,
  ManyMarketingStats,
  MarketingStats,
  RevenuePoint,
  RevenueTimeSeries,
  TimeRange,
  TimeSeries,
  TrafficPoint,
} from "./analytics-api";
export { dashboardApi } from "./dashboard-api";
export type { DashboardStats, DashboardStatsOptions, EventStatsListener } from "./dashboard-api";
export { venuesApi } from "./venues-api";
export type { VenueDetail, VenueSummary } from "./venues-api";
export { conversationsApi } from "./conversations-api";
export { textBlastsApi } from "./text-blasts-api";
export { walletApi } from "./wallet-api";
export type { AccountStatus, Payout, PayoutDestination } from "./wallet-api";
export type { Balance, Earning, Earnings, ExternalAccount, ExternalAccounts } from "./wallet-reshape";
export { feedApi } from "./feed-api";
export { followApi } from "./follow-api";
export { sessionsApi } from "./sessions-api";
export { searchApi } from "./search-api";
export type { SearchResult, SearchSuggestions } from "./search-api";
export { notificationsApi, NOTIFICATIONS_PAGE_SIZE } from "./notifications-api";
export type { AppNotification } from "./notifications-api";
export { adminApi, ADMIN_PAGE_SIZE } from "./admin-api";
export type { ActivityEntry, AdminEvent, AdminPost, AdminUser, PlatformStats, UserStatus } from "./admin-api";
export { getPublicUser } from "./public-user";
export type * from "./backend-records";
