// A face.
#pragma once
