# Sourced by the benchmarks. sign_in BASE OUTBOX PHONE: asks for a code, reads it from the SMS
# outbox and prints "ACCESS_TOKEN REFRESH_TOKEN".
sign_in() {
  local base=$1 outbox=$2 phone=$3 code
  curl -fsS -X POST "$base/api/auth/request-otp" -H 'Content-Type: application/json' \
    -d "{\"phoneNumber\":\"$phone\"}" >/dev/null
  code=$(grep "\"$phone\"" "$outbox" | sed -n 's/.*Your Tavelo code is \([0-9]\{6\}\).*/\1/p' | tail -1)
  curl -fsS -X POST "$base/api/auth/verify-otp" -H 'Content-Type: application/json' \
    -d "{\"phoneNumber\":\"$phone\",\"code\":\"$code\"}" |
    sed -n 's/.*"accessToken":"\([^"]*\)".*"refreshToken":"\([^"]*\)".*/\1 \2/p'
}
