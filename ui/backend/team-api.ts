import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId, FieldRecord, MediaLink } from "./backend-records";

/** A team is small; one page holds all of its members and invitations. */
export const TEAM_PAGE_LIMIT = 100;

export interface TeamMember {
  id?: BackendId;
  userId?: BackendId;
  firstName?: string | null;
  lastName?: string | null;
  email?: string | null;
  avatar?: MediaLink | string | null;
  roleName?: string | null;
  isOwner?: boolean | null;
}

export interface TeamRole {
  id?: BackendId;
  name?: string | null;
  memberCount?: number | null;
  isDefault?: boolean | null;
}

export interface TeamInvitation {
  id?: BackendId;
  email?: string | null;
  inviteeUserId?: BackendId | null;
  roleName?: string | null;
  status?: string | null;
  createdAt?: string | number | null;
}

export interface TeamStats {
  totalMembers?: number | null;
  totalRoles?: number | null;
  pendingInvitations?: number | null;
}

/** The people who run one event with its organiser. */
export const teamApi = {
  getMembers: (eventId: BackendId) =>
    apiClient.get<{ members?: TeamMember[] | null }>(
      apiPath`/api/events/${eventId}/team/members?limit=${TEAM_PAGE_LIMIT}`,
    ),
  getRoles: (eventId: BackendId) => apiClient.get<TeamRole[]>(apiPath`/api/events/${eventId}/team/roles`),
  getInvitations: (eventId: BackendId) =>
    apiClient.get<{ invitations?: TeamInvitation[] | null }>(
      apiPath`/api/events/${eventId}/team/invitations?limit=${TEAM_PAGE_LIMIT}`,
    ),
  getStats: (eventId: BackendId) => apiClient.get<TeamStats>(apiPath`/api/events/${eventId}/team/stats`),
  inviteByUserId: (eventId: BackendId, userId: BackendId, roleId: BackendId) =>
    apiClient.post(apiPath`/api/events/${eventId}/team/invite-user`, { userId, roleId }),
  updateMemberRole: (eventId: BackendId, memberId: BackendId, roleId: BackendId) =>
    apiClient.patch(apiPath`/api/events/${eventId}/team/members/${memberId}/role`, { roleId }),
  removeMember: (eventId: BackendId, memberId: BackendId) =>
    apiClient.del(apiPath`/api/events/${eventId}/team/members/${memberId}`),
  cancelInvitation: (eventId: BackendId, invitationId: BackendId) =>
    apiClient.del(apiPath`/api/events/${eventId}/team/invitations/${invitationId}`),
  createRole: (eventId: BackendId, fields: FieldRecord) =>
    apiClient.post<TeamRole>(apiPath`/api/events/${eventId}/team/roles`, fields),
  deleteRole: (eventId: BackendId, roleId: BackendId) =>
    apiClient.del(apiPath`/api/events/${eventId}/team/roles/${roleId}`),
} as const;
