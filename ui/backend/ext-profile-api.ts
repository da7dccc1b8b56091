import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { FieldRecord, UserRecord } from "./backend-records";
import { getUserPosts } from "./profile-api";

/** The edit form's fields. */
export interface ProfileEdit {
  firstName?: string;
  lastName?: string;
  userName?: string;
  email?: string;
  bio?: string;
}

export interface AvatarUploadTicket {
  fileId?: string | number | null;
  presignedUrl?: string | null;
}

/** Profile editing and avatar upload. */
export const extProfileApi = {
  updateProfile: (fields: ProfileEdit | FieldRecord) => apiClient.put("/api/users/profile", fields),
  setPassword: (password: string) => apiClient.post("/api/auth/set-password", { password }),
  checkUsername: (userName: string) => apiClient.get(apiPath`/api/users/check-username/${userName}`),
  getProfile: () => apiClient.get<UserRecord>("/api/auth/me"),
  getUserPosts,
  getAvatarPresignedUrl: (contentType: string, fileName: string) =>
    apiClient.post<AvatarUploadTicket>("/api/users/avatar/presigned-url", { contentType, fileName }),
  confirmUpload: (fileId: string | number) => apiClient.post("/api/users/avatar/confirm", { fileId }),
} as const;
