import { apiClient } from "./api-client";
import type { UserRecord } from "./backend-records";

export interface SignInAnswer {
  accessToken?: string;
  refreshToken?: string;
  user?: UserRecord;
}

function deviceInfo() {
  const userAgent = typeof navigator === "undefined" ? "" : (navigator.userAgent ?? "");
  return { platform: "web", deviceType: "web", userAgent };
}

/** Sign-in by a one-time code sent by SMS. The request layer adopts the tokens it answers with. */
export const authApi = {
  /** `phoneNumber`: "+", the country code and the national digits. */
  requestOtp: (phoneNumber: string) => apiClient.post("/api/auth/request-otp", { phoneNumber }),
  verifyOtp: (phoneNumber: string, code: string) =>
    apiClient.post<SignInAnswer>("/api/auth/verify-otp", { phoneNumber, code, deviceInfo: deviceInfo() }),
  getCurrentUser: () => apiClient.get<UserRecord>("/api/auth/me"),
} as const;
