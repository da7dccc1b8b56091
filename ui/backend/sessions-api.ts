import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId } from "./backend-records";

/** What the signing-in client said about itself; a browser or the shell sends these. */
export interface SessionDevice {
  platform?: string | null;
  deviceType?: string | null;
  userAgent?: string | null;
}

/** One signed-in session of the user. */
export interface UserSession {
  id?: BackendId;
  deviceInfo?: SessionDevice | null;
  createdAt?: string | number | null;
  lastUsedAt?: string | number | null;
  /** The session this very client signed in with. */
  isCurrent?: boolean | null;
}

/** The user's signed-in sessions, and signing one of the others out. */
export const sessionsApi = {
  getSessions: () => apiClient.get<{ sessions?: UserSession[] | null }>("/api/auth/sessions"),
  revokeSession: (sessionId: BackendId) =>
    apiClient.del<{ revoked?: boolean | null }>(apiPath`/api/auth/sessions/${sessionId}`),
} as const;
