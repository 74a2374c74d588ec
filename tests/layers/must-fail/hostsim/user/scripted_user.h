// The scripted user.
#pragma once
