/** Users: a search, one row per user with verify and block toggles, and a pager past 20 users. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { ChevronLeft, ChevronRight, CircleCheck, CircleX, Search } from "lucide-react";
import { useState } from "react";
import type { AdminUser } from "../backend/index";
import { errorMessageOf } from "../frame/error-message";
import { formatRelativeTime } from "../frame/format";
import { Panel } from "../frame/panel";
import { Spinner } from "../frame/spinner";
import { ADMIN_PAGE_SIZE, adminUsersQuery, setStatusMutation, toggleVerifiedMutation } from "./admin-queries";

export const userHandle = (user: AdminUser) => (user.userName ? `@${user.userName}` : (user.phoneNumber ?? ""));

function Avatar({ user }: { user: AdminUser }) {
  if (user.avatarUrl) return <img src={user.avatarUrl} alt="" className="size-8 shrink-0 rounded-full object-cover" />;
  return (
    <span className="flex size-8 shrink-0 items-center justify-center rounded-full bg-white/10 text-sm text-slate-300">
      {(user.firstName?.[0] ?? "?").toUpperCase()}
    </span>
  );
}

function UserRow({ user, onFailure }: { user: AdminUser; onFailure: (text: string) => void }) {
  const verify = useMutation(toggleVerifiedMutation);
  const block = useMutation(setStatusMutation);
  const name = `${user.firstName ?? ""} ${user.lastName ?? ""}`;
  const active = user.status === "active";
  const fail = (what: string) => (failure: unknown) => onFailure(`${what} failed: ${errorMessageOf(failure)}`);
  return (
    <tr className="border-t border-white/5">
      <td className="px-4 py-2">
        <span className="flex items-center gap-3">
          <Avatar user={user} />
          <span className="min-w-0">
            <span className="block truncate text-sm text-white">{name}</span>
            <span className="block truncate text-xs text-quiet">{userHandle(user)}</span>
          </span>
        </span>
      </td>
      <td className="px-4 py-2 text-sm text-slate-300">{user.role}</td>
      <td className="px-4 py-2">
        <span
          className={`rounded-full px-2 py-0.5 text-xs ${active ? "bg-emerald-500/15 text-emerald-400" : "bg-red-500/15 text-red-400"}`}
        >
          {user.status}
        </span>
      </td>
      <td className="px-4 py-2">
        <button
          type="button"
          aria-label={user.isVerified === true ? `Remove verification of ${name}` : `Verify ${name}`}
          aria-pressed={user.isVerified === true}
          onClick={() =>
            user.id !== undefined &&
            verify.mutate({ id: user.id, verified: user.isVerified !== true }, { onError: fail("Verify") })
          }
          className={user.isVerified === true ? "text-blue-400" : "text-faint hover:text-slate-300"}
        >
          <CircleCheck size={18} />
        </button>
      </td>
      <td className="px-4 py-2 text-xs text-quiet">
        {user.createdAt !== undefined && user.createdAt !== null ? formatRelativeTime(user.createdAt) : ""}
      </td>
      <td className="px-4 py-2 text-right">
        <button
          type="button"
          aria-label={active ? `Block ${name}` : `Unblock ${name}`}
          onClick={() =>
            user.id !== undefined &&
            block.mutate({ id: user.id, status: active ? "blocked" : "active" }, { onError: fail("Block") })
          }
          className={active ? "text-red-400 hover:text-red-300" : "text-emerald-400 hover:text-emerald-300"}
        >
          {active ? <CircleX size={18} /> : <CircleCheck size={18} />}
        </button>
      </td>
    </tr>
  );
}

export function AdminUsersTab({ onFailure }: { onFailure: (text: string) => void }) {
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const { data, isPending } = useQuery(adminUsersQuery(search, page));
  const users = data?.users ?? [];
  const total = data?.total ?? 0;
  return (
    <div className="space-y-3">
      <label className="flex items-center gap-2 rounded-lg border border-white/10 bg-white/[0.02] px-3">
        <Search size={15} className="text-quiet" aria-hidden="true" />
        <input
          aria-label="Search users"
          placeholder="Search users..."
          value={search}
          onChange={(event) => {
            setSearch(event.target.value);
            setPage(1);
          }}
          className="h-9 flex-1 bg-transparent text-sm text-white outline-none placeholder:text-faint"
        />
      </label>
      <Panel className="overflow-hidden">
        <table className="w-full">
          <thead>
            <tr className="text-left text-[11px] tracking-wider text-quiet uppercase">
              <th className="px-4 py-2 font-medium">User</th>
              <th className="px-4 py-2 font-medium">Role</th>
              <th className="px-4 py-2 font-medium">Status</th>
              <th className="px-4 py-2 font-medium">Verified</th>
              <th className="px-4 py-2 font-medium">Joined</th>
              <th className="px-4 py-2">
                <span className="sr-only">Action</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {!isPending && users.map((user) => <UserRow key={String(user.id)} user={user} onFailure={onFailure} />)}
          </tbody>
        </table>
        {isPending && (
          <div className="flex h-40 items-center justify-center">
            <Spinner size={24} />
          </div>
        )}
      </Panel>
      {total > ADMIN_PAGE_SIZE && (
        <div className="flex items-center justify-between text-sm text-quiet">
          <span>{total} users</span>
          <span className="flex gap-1">
            <button
              type="button"
              aria-label="Previous page"
              disabled={page === 1}
              onClick={() => setPage(page - 1)}
              className="rounded p-1 hover:bg-white/5 disabled:opacity-40"
            >
              <ChevronLeft size={16} />
            </button>
            <button
              type="button"
              aria-label="Next page"
              disabled={users.length < ADMIN_PAGE_SIZE}
              onClick={() => setPage(page + 1)}
              className="rounded p-1 hover:bg-white/5 disabled:opacity-40"
            >
              <ChevronRight size={16} />
            </button>
          </span>
        </div>
      )}
    </div>
  );
}
